#!/bin/bash
# Every test: the unit tests, and the Octave tests, hostile-input table,
# demos and package test of every Octave build, of a normal build; the unit
# tests and the Octave tests of the embedded oct-files again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and under valgrind; and
# each fuzzer for a minute (FUZZ_SECONDS). Ends with one line that adds up
# all of them.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
total_pass=0
total_fail=0
status=0

stage() {  # stage <build dir> <cmake options...>
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs" 2>&1 | grep -v "^\[" || true
  [ "${PIPESTATUS[0]}" -eq 0 ] || return 1
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 1200) 2>&1 | tee "$dir.ctest.log"
  local line
  line=$(grep -E "tests passed, [0-9]+ tests failed out of" "$dir.ctest.log" | tail -1)
  local failed total
  failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  total=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')
  if [ -z "$line" ]; then failed=1; total=1; fi
  total_pass=$((total_pass + total - failed))
  total_fail=$((total_fail + failed))
  [ "$failed" -eq 0 ]
}

mkdir -p build
stage build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONEKERNELS_OCTAVE_OUTPUT="$PWD/build" || status=1
stage build/asan -DCMAKE_BUILD_TYPE=Debug -DCONEKERNELS_SANITIZE=ON -DCONEKERNELS_BENCHMARKS=OFF || status=1

counted() {  # counted <log>: adds the log's last "N passed, N failed" to the totals
  local line
  line=$(grep -E "[0-9]+ passed, [0-9]+ failed" "$1" | tail -1)
  if [ -z "$line" ]; then
    total_fail=$((total_fail + 1))
    return 1
  fi
  total_pass=$((total_pass + $(echo "$line" | grep -oE "[0-9]+ passed" | grep -oE "[0-9]+")))
  total_fail=$((total_fail + $(echo "$line" | grep -oE "[0-9]+ failed" | grep -oE "[0-9]+")))
}

# The unit tests once more under valgrind's memcheck: one test.
echo "valgrind: build/release/tests/unit_tests"
if valgrind --error-exitcode=1 --leak-check=full -q \
  build/release/tests/unit_tests --gtest_brief=1 > build/valgrind.log 2>&1; then
  echo "valgrind: no error"
  total_pass=$((total_pass + 1))
else
  grep -E "^==[0-9]+==|FAILED" build/valgrind.log | head -40
  total_fail=$((total_fail + 1))
  status=1
fi

# The embedded oct-files loaded in Octave under valgrind's memcheck: the case
# tables and the Octave test scripts in one session, one test.
echo "valgrind: Octave with build/octave"
scripts=$(cd tests/octave && ls test_*.m | sed 's/\.m$//' | grep -v -e test_help -e test_socpsolve | tr '\n' ' ')
calls=""
for t in $scripts; do calls="$calls $t('$PWD/tests/cases', 'octave');"; done
if valgrind --error-exitcode=1 -q octave-cli --no-gui -q --norc --eval \
  "addpath('$PWD/build/octave'); addpath('$PWD/tests/octave'); $calls" > build/valgrind-octave.log 2>&1; then
  echo "valgrind: no error"
  total_pass=$((total_pass + 1))
else
  grep -E "^==[0-9]+==|FAIL|error" build/valgrind-octave.log | head -40
  total_fail=$((total_fail + 1))
  status=1
fi

# Every fuzzer for a bounded time (all at once), from its seed corpus.
scripts/fuzz.sh "${FUZZ_SECONDS:-60}" 2>&1 | tee build/fuzz.log
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
counted build/fuzz.log || status=1

if [ $status -ne 0 ] && [ $total_fail -eq 0 ]; then total_fail=1; fi
echo "$total_pass passed, $total_fail failed"
exit $status
