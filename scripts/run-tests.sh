#!/bin/bash
# Every test: the unit tests, and the Octave tests, hostile-input table,
# demos and package test of every Octave build, of a normal build; the unit
# tests and the Octave tests of the embedded oct-files again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and under valgrind; the
# unit tests, the benchmark's self-check and the Octave tests but the long
# solver runs of a build with the plain branches of portable/portable.h and
# the substitute host's own products; the Windows cross build under Wine
# (scripts/windows.sh); and each fuzzer for a minute (FUZZ_SECONDS). Prints a line before each long
# phase, one per test group of a build (ctest's own log stays in
# build/<build>.ctest.log), the output of every failed test, and ends with
# one line that adds up all of them. JOBS=N caps the parallel jobs
# (default: the core count).
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
total_pass=0
total_fail=0
status=0
export JOBS=$jobs

elapsed() {  # elapsed <start seconds>: "12 s"
  echo "$((SECONDS - $1)) s"
}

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

stage() {  # stage <name> <build dir> <cmake options...>: builds, runs ctest (with the
  # arguments in ctest_args), one line per test group
  local name=$1 dir=$2 start=$SECONDS
  shift 2
  echo "$name: configuring and building $dir"
  cmake -S . -B "$dir" "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  if ! cmake --build "$dir" -j "$jobs" > "$dir.build.log" 2>&1; then
    grep -v "^\[" "$dir.build.log"
    return 1
  fi
  echo "$name: built ($(elapsed "$start")); running its tests"
  start=$SECONDS
  local junit=$PWD/$dir.junit.xml
  rm -f "$junit"
  (cd "$dir" && ctest -j "$jobs" --timeout 1200 --output-junit "$junit" ${ctest_args:-}) > "$dir.ctest.log" 2>&1
  local ctest_status=$?
  if [ ! -s "$junit" ]; then
    cat "$dir.ctest.log"
    total_fail=$((total_fail + 1))
    return 1
  fi
  scripts/ctest_summary.py "$name" "$dir" "$junit" > "$dir.summary.log" 2>&1
  cat "$dir.summary.log"
  echo "$name: tests took $(elapsed "$start"); ctest's own log: $dir.ctest.log"
  counted "$dir.summary.log" || return 1
  [ "$ctest_status" -eq 0 ] && ! grep -qE "[1-9][0-9]* failed$" "$dir.summary.log"
}

mkdir -p build
stage release build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONEKERNELS_OCTAVE_OUTPUT="$PWD/build" || status=1
stage asan build/asan -DCMAKE_BUILD_TYPE=Debug -DCONEKERNELS_SANITIZE=ON -DCONEKERNELS_BENCHMARKS=OFF || status=1
# The plain branches and own products: what the release build tests but the
# solver's long runs, the package and the checks of the sources, which these
# options do not reach.
ctest_args="-E test_socpsolve|test_socp_models|test_sdplib|campaign|package.install|clang_format|subhost_includes|cvxopt_peer|ecos_peer" \
  stage portable build/portable -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONEKERNELS_PORTABLE=ON -DCONEKERNELS_OWN_PRODUCTS=ON || status=1

# The Windows cross build, its tests under Wine and its bits against the
# portable build's; the script prints a line per check and its own total.
echo "windows: the MinGW-w64 cross build under Wine (scripts/windows.sh)"
scripts/windows.sh 2>&1 | tee build/windows.log
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
counted build/windows.log || status=1

# The unit tests once more under valgrind's memcheck: one test.
echo "valgrind: build/release/tests/unit_tests under memcheck"
start=$SECONDS
if valgrind --error-exitcode=1 --leak-check=full -q \
  build/release/tests/unit_tests --gtest_brief=1 > build/valgrind.log 2>&1; then
  echo "valgrind: unit_tests: no error ($(elapsed $start))"
  total_pass=$((total_pass + 1))
else
  grep -E "^==[0-9]+==|FAILED" build/valgrind.log | head -40
  total_fail=$((total_fail + 1))
  status=1
fi

# The embedded oct-files loaded in Octave under valgrind's memcheck: the case
# tables and the Octave test scripts in one session, one test. Not
# test_batch: parcellfun's workers are new processes outside valgrind, on the
# processor's own instructions, so their bits are not those of the solves
# under valgrind's.
echo "valgrind: the Octave tests of build/octave under memcheck"
start=$SECONDS
scripts=$(cd tests/octave && ls test_*.m | sed 's/\.m$//' | grep -v -e test_help -e test_socpsolve -e test_socp_models -e test_sdp_models -e test_sdpa -e test_sdplib -e test_batch | tr '\n' ' ')
calls=""
for t in $scripts; do calls="$calls $t('$PWD/tests/cases', 'octave');"; done
if valgrind --error-exitcode=1 -q octave-cli --no-gui -q --norc --eval \
  "addpath('$PWD/build/octave'); addpath('$PWD/tests/octave'); $calls" > build/valgrind-octave.log 2>&1; then
  echo "valgrind: Octave tests: no error ($(elapsed $start))"
  total_pass=$((total_pass + 1))
else
  grep -E "^==[0-9]+==|FAIL|error" build/valgrind-octave.log | head -40
  total_fail=$((total_fail + 1))
  status=1
fi

# Every fuzzer for a bounded time (all at once), from its corpus in fuzz/; it
# prints a line as each starts and one with each one's result.
scripts/fuzz.sh "${FUZZ_SECONDS:-60}" 2>&1 | tee build/fuzz.log
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
counted build/fuzz.log || status=1

if [ $status -ne 0 ] && [ $total_fail -eq 0 ]; then total_fail=1; fi
echo "$total_pass passed, $total_fail failed"
exit $status
