// Runs every case table in tests/cases through the substitute host, rows
// with raw compressed-column arguments included. The twin in Octave:
// tests/octave/test_case_tables.m.
#include <ctype.h>
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/support/case_table.h"
#include "tests/support/plugins.h"
#include "tests/support/result_log.h"

namespace {

// Each table row becomes one parameterized test: allCases gathers the rows, caseName labels them,
// and OutcomeMatches builds a row's arguments, calls its command and checks the outcome. The row's
// expect mark picks the checks: '?' fails at once, '!' wants a command error with the exact
// message, and anything else wants a result within the row's tolerance.
std::vector<cases::Case> allCases() {
  std::vector<std::string> files;
  if (DIR* d = opendir(CK_CASES_DIR)) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // The suffix is six characters, so the size test keeps the subtraction from wrapping and
      // leaves out a file named just ".cases".
      if (name.size() > 6 && name.substr(name.size() - 6) == ".cases")
        files.push_back(std::string(CK_CASES_DIR) + "/" + name);
    }
    closedir(d);
  }
  // readdir promises no order; sorting keeps the order of the tests the same from run to run.
  std::sort(files.begin(), files.end());
  std::vector<cases::Case> all;
  for (const std::string& f : files) {
    std::vector<cases::Case> c = cases::readCaseFile(f);
    all.insert(all.end(), c.begin(), c.end());
  }
  return all;
}

class CaseTable : public ::testing::TestWithParam<cases::Case> {};

TEST_P(CaseTable, OutcomeMatches) {
  const cases::Case& c = GetParam();
  SCOPED_TRACE(c.file + ":" + std::to_string(c.line) + ": " + c.text);
  if (c.expect == '?') FAIL() << "malformed row: " << c.message;
  // Arguments are destroyed however the test body ends.
  struct Owned {
    std::vector<mxArray*> arrays;
    ~Owned() {
      for (mxArray* a : arrays) subhost::destroy(a);
    }
  } owned;
  std::vector<const mxArray*> args;
  for (const cases::CaseArg& a : c.args) {
    owned.arrays.push_back(cases::makeArg(a));
    args.push_back(owned.arrays.back());
  }
  // Taken once the arguments exist, so they count in both snapshots and cancel out.
  subhost::MemoryStats before = subhost::memoryStats();
  subhost::Outcome out = subhost::call(plugins::command(c.command), c.nlhs, args);
  subhost::MemoryStats after = subhost::memoryStats();
  // The directory is cut off, so the logged name does not depend on where the tree lies.
  result_log::outcome(
      c.file.substr(c.file.find_last_of('/') + 1) + ":" + std::to_string(c.line) + " " + c.command,
      out);
  if (c.expect == '!') {
    EXPECT_EQ(out.ending, subhost::Ending::CommandError);
    EXPECT_EQ(out.message, c.message);
    EXPECT_EQ(out.result, nullptr);
    EXPECT_EQ(after.liveArrays, before.liveArrays) << "arrays left behind by a failed call";
    EXPECT_EQ(after.liveBytes, before.liveBytes) << "memory left behind by a failed call";
  } else {
    EXPECT_EQ(out.ending, subhost::Ending::Returned) << out.message;
    EXPECT_EQ(cases::compareResult(out.result, c.result, c.tolerance), "");
    EXPECT_EQ(after.liveArrays, before.liveArrays + 1) << "only the result may outlive the call";
  }
  // The EXPECT checks above do not return on failure, so the result is freed after a mismatch too.
  if (out.result) subhost::destroy(out.result);
}

std::string caseName(const ::testing::TestParamInfo<cases::Case>& info) {
  std::string file = info.param.file.substr(info.param.file.find_last_of('/') + 1);
  file = file.substr(0, file.find('.'));
  std::string name = file + "_line" + std::to_string(info.param.line) + "_" + info.param.command;
  // GoogleTest takes letters, digits and underscores only.
  for (char& ch : name)
    if (!isalnum((unsigned char)ch)) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Tables, CaseTable, ::testing::ValuesIn(allCases()), caseName);

}  // namespace
