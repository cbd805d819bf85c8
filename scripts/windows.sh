#!/bin/bash
# The Windows build, as far as this machine goes: a cross build with
# Debian's MinGW-w64 GCC (scripts/mingw-w64.cmake) of the substitute host,
# every command of toolbox/commands.list, the unit tests with the case-table
# runner, the benchmark, and the plain MEX files and embedded MEX gateways
# against the project's own MEX declarations (compiled and linked, not run:
# no MATLAB here), all run under Wine:
#   1. every unit test and case table (ctest, through Wine) and the
#      benchmark's self-check;
#   2. the bits of the case tables' and neqmat's bit tests' results against
#      a Linux build made the same way (build/portable), compared from the
#      files both write (CK_RESULT_LOG); the same for build/windows-gcc, the
#      cross build with GCC's branches of portable/portable.h (what a
#      MinGW-w64 user builds by default), whose unit tests run too;
#   3. the benchmark's small host call and neqmat rows, one thread and the
#      default count, with their figures.
# Debian has no BLAS for MinGW-w64: both builds take the substitute host's
# own products (CONEKERNELS_OWN_PRODUCTS) and the plain branches of
# portable/portable.h (CONEKERNELS_PORTABLE), as MSVC builds them. GoogleTest
# comes from Debian's source package googletest (/usr/src/googletest), Google
# Benchmark from Debian's source of libbenchmark-dev, fetched by apt-get
# source into build/windows-src. Ends with "N passed, N failed".
#   scripts/windows.sh          (JOBS=N caps the parallel jobs)
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
root=$PWD
build=build/windows
reference=build/portable
passed=0
failed=0

finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

note() {  # note <0|1> <line>: counts one check and prints its line
  if [ "$1" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  echo "$2"
}

scripts/deps.sh windows || { failed=1; finish; }
mkdir -p build

# Google Benchmark's source, from the Debian source package of the version
# installed for the native builds, through apt-get with lists of its own
# (the system's apt configuration is left as it is).
benchmark_source() {
  local src=$root/build/windows-src
  [ -f "$src/benchmark/CMakeLists.txt" ] && return 0
  local uri suite
  uri=$({ grep -hE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}'
          grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            awk '{print ($2 ~ /^\[/) ? $3 : $2}'; } | grep -m1 -E '/debian/?$')
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  if [ -z "$uri" ] || [ -z "$suite" ]; then
    echo "windows: no Debian archive in the apt sources to fetch Google Benchmark's source from"
    return 1
  fi
  rm -rf "$src" && mkdir -p "$src/apt/lists/partial" "$src/apt/cache/archives/partial"
  echo "deb-src $uri $suite main" > "$src/apt/sources.list"
  local apt=(apt-get -q -o "Dir::Etc::SourceList=$src/apt/sources.list" -o Dir::Etc::SourceParts=-
             -o "Dir::State::Lists=$src/apt/lists" -o "Dir::Cache=$src/apt/cache"
             -o APT::Sandbox::User="$(id -un)")
  if ! "${apt[@]}" update > "$src/apt.log" 2>&1 ||
     ! (cd "$src" && "${apt[@]}" source --download-only benchmark >> "$src/apt.log" 2>&1); then
    cat "$src/apt.log"
    return 1
  fi
  local tarball
  tarball=$(ls "$src"/benchmark_*.orig.tar.* | head -1)
  mkdir -p "$src/benchmark" && tar -xf "$tarball" -C "$src/benchmark" --strip-components=1
}

# Wine in a prefix of the build's own, quiet, without offering to install
# its .NET and HTML engines (nothing here needs them).
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$root/$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
on_wine() { "$wine" "$@"; }

start=$SECONDS
echo "windows: fetching Google Benchmark's source (Debian source package)"
benchmark_source || { failed=1; finish; }

echo "windows: the Linux build made the same way ($reference: plain branches, own products)"
cmake -S . -B $reference -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONEKERNELS_PORTABLE=ON \
  -DCONEKERNELS_OWN_PRODUCTS=ON > $reference.configure.log 2>&1 || { cat $reference.configure.log; failed=1; finish; }
cmake --build $reference -j "$jobs" --target unit_tests > $reference.build-unit.log 2>&1 ||
  { grep -v "^\[" $reference.build-unit.log; failed=1; finish; }

echo "windows: cross-building $build with MinGW-w64 ($(x86_64-w64-mingw32-g++-posix -dumpversion)); products: the substitute host's own (Debian has no MinGW-w64 BLAS)"
mkdir -p $build
cmake -S . -B $build -DCMAKE_TOOLCHAIN_FILE="$root/scripts/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONEKERNELS_PORTABLE=ON -DCONEKERNELS_OWN_PRODUCTS=ON \
  -DCONEKERNELS_GTEST_SOURCE=/usr/src/googletest \
  -DCONEKERNELS_BENCHMARK_SOURCE="$root/build/windows-src/benchmark" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=env;WINEPREFIX=$WINEPREFIX;WINEDEBUG=-all;WINEDLLOVERRIDES=$WINEDLLOVERRIDES;$wine" \
  > $build.configure.log 2>&1 || { cat $build.configure.log; failed=1; finish; }
if ! cmake --build $build -j "$jobs" > $build.build.log 2>&1; then
  grep -v "^\[" $build.build.log
  failed=1
  finish
fi
echo "windows: built ($((SECONDS - start)) s): $(ls $build/plugins/*.mexsub | wc -l) plug-ins, $(ls $build/declared-mex/*.mexw64 | wc -l) plain MEX files and $(ls $build/declared-gateway/*.mexw64 | wc -l) MEX gateways against the declared MEX API"

# Wine's first start makes its prefix; later ones take a fraction of a second.
start=$SECONDS
on_wine wineboot -i > $build.wineboot.log 2>&1
echo "windows: Wine $("$wine" --version 2>/dev/null) ready in $WINEPREFIX ($((SECONDS - start)) s); running the tests"

start=$SECONDS
junit=$root/$build.junit.xml
rm -f "$junit"
(cd $build && ctest -j "$jobs" --timeout 600 --output-junit "$junit") > $build.ctest.log 2>&1
if [ -s "$junit" ]; then
  scripts/ctest_summary.py windows $build "$junit" > $build.summary.log 2>&1
  cat $build.summary.log
  line=$(grep -E "[0-9]+ passed, [0-9]+ failed" $build.summary.log | tail -1)
  passed=$((passed + $(echo "$line" | grep -oE "[0-9]+ passed" | grep -oE "[0-9]+")))
  failed=$((failed + $(echo "$line" | grep -oE "[0-9]+ failed" | grep -oE "[0-9]+")))
else
  cat $build.ctest.log
  failed=$((failed + 1))
fi
echo "windows: tests took $((SECONDS - start)) s; ctest's own log: $build.ctest.log"

# The same results, bit for bit: each build writes the results of the case
# tables and of neqmat's bit tests, in the same order, into a file.
bits=$build/bits
mkdir -p $bits && rm -f $bits/*.log
filter='--gtest_filter=Tables/CaseTable.*:NeqmatBits.*'
(cd $reference/tests && CK_RESULT_LOG=$root/$bits/linux.log ./unit_tests "$filter" --gtest_brief=1) > $bits/linux.out 2>&1
(cd $build/tests && CK_RESULT_LOG="Z:$root/$bits/windows.log" on_wine ../bin/unit_tests.exe "$filter" --gtest_brief=1) > $bits/windows.out 2>&1
lines=$(cat $bits/linux.log 2>/dev/null | wc -l)
if [ "$lines" -gt 0 ] && cmp -s $bits/linux.log $bits/windows.log; then
  note 0 "windows: bits: the $lines results of the case tables and neqmat's bit tests equal those of $reference"
else
  first=$(diff $bits/linux.log $bits/windows.log 2>&1 | head -4)
  note 1 "windows: bits: $lines results from $reference, $(cat $bits/windows.log 2>/dev/null | wc -l) from $build, not the same: $first"
fi

# What a MinGW-w64 user builds by default: GCC's branches of
# portable/portable.h (vector types) in place of the plain ones, the unit
# tests only, all of them in one run under Wine; its results must have the
# same bits as well.
gcc_build=build/windows-gcc
start=$SECONDS
echo "windows: cross-building $gcc_build, the same with GCC's branches (unit tests only)"
if cmake -S . -B $gcc_build -DCMAKE_TOOLCHAIN_FILE="$root/scripts/mingw-w64.cmake" \
     -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONEKERNELS_OWN_PRODUCTS=ON -DCONEKERNELS_BENCHMARKS=OFF \
     -DCONEKERNELS_GTEST_SOURCE=/usr/src/googletest > $gcc_build.configure.log 2>&1 &&
   cmake --build $gcc_build -j "$jobs" --target unit_tests > $gcc_build.build.log 2>&1; then
  if (cd $gcc_build/tests && CK_RESULT_LOG="Z:$root/$bits/windows-gcc.log" \
        on_wine ../bin/unit_tests.exe --gtest_brief=1) > $bits/windows-gcc.out 2>&1; then
    note 0 "windows: $gcc_build: $(tr -d '\r' < $bits/windows-gcc.out | grep -oE '[0-9]+ tests?\.' | tail -1 | grep -oE '[0-9]+') unit tests passed under Wine ($((SECONDS - start)) s)"
  else
    tr -d '\r' < $bits/windows-gcc.out | tail -30
    note 1 "windows: $gcc_build: unit tests failed under Wine"
  fi
  if [ "$lines" -gt 0 ] && cmp -s $bits/linux.log $bits/windows-gcc.log; then
    note 0 "windows: bits: the $lines results of $gcc_build equal those of $reference too"
  else
    note 1 "windows: bits: $gcc_build differs from $reference: $(diff $bits/linux.log $bits/windows-gcc.log 2>&1 | head -4)"
  fi
else
  cat $gcc_build.configure.log; grep -v "^\[" $gcc_build.build.log
  note 1 "windows: $gcc_build did not build"
fi

# The benchmark's tiny host call and a neqmat row on one thread and on the
# default count (the figures are Wine's on this machine, products by plain
# loops: they show that it runs, multicore, not how fast Windows is).
bench_filter='--benchmark_filter=host call 1x1 \* 1x1$|neqmat dense m=1000 p=50 blocks of 20'
if (cd $build && on_wine bin/subhost_bench.exe "$bench_filter" --benchmark_repetitions=3 \
      --benchmark_report_aggregates_only=true) > $build.bench.log 2>&1; then
  tr -d '\r' < $build.bench.log | sed -n '/^Host calls/,/^  (target/p' | grep -vE '^  \(target|^$'
  note 0 "windows: benchmark: the host call and the neqmat rows ran under Wine"
else
  tr -d '\r' < $build.bench.log | tail -20
  note 1 "windows: benchmark failed under Wine"
fi

"$wine"server -k 2>/dev/null || true
finish
