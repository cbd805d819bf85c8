// The unit tests' main: as GoogleTest's own, except that a run in which no
// test ran fails (a filter that matches nothing, such as the name of a
// case-table row that is no longer there).
#include <gtest/gtest.h>
#include <stdio.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
  if (::testing::GTEST_FLAG(list_tests)) return status;
  if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
    fprintf(stderr, "no test ran\n");
    return 1;
  }
  return status;
}
