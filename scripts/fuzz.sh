#!/bin/bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build/fuzz and runs each for the given time on a fresh copy of its seed
# corpus, all targets at once (at most FUZZ_JOBS, default the core count).
# Prints per target the executions and libFuzzer's final cov/ft figures, and
# fails when any target stops on a crash, a sanitizer report, a failed check
# of the driver, a timeout or a leak; the input that did it is left in
# build/fuzz/run/<cmd>/.
#   scripts/fuzz.sh [seconds-per-target [cmd ...]]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
dir=build/fuzz
jobs=${FUZZ_JOBS:-$(nproc)}

scripts/deps.sh fuzz || exit 1
mkdir -p "$dir"
echo "fuzz: building the fuzzers in $dir"
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONEKERNELS_FUZZ=ON \
  -DCONEKERNELS_BENCHMARKS=OFF > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target fuzzers > "$dir.build.log" 2>&1 || {
  cat "$dir.build.log"
  exit 1
}

if [ $# -gt 0 ]; then
  targets="$*"
else
  targets=$(cd "$dir/fuzz" && ls fuzz_* 2>/dev/null | sed 's/^fuzz_//')
fi

run_one() {  # run_one <cmd>: one time-bounded session, its log in run/<cmd>/log
  local cmd=$1 work=$dir/run/$1
  rm -rf "$work"
  mkdir -p "$work/corpus"
  [ -d "fuzz/corpus/$cmd" ] && cp fuzz/corpus/"$cmd"/* "$work/corpus/"
  "$dir/fuzz/fuzz_$cmd" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" > "$work/log" 2>&1
  echo $? > "$work/status"
}

running=0
for cmd in $targets; do
  echo "fuzz_$cmd: fuzzing for $seconds s"
  run_one "$cmd" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

passed=0
failed=0
for cmd in $targets; do
  work=$dir/run/$cmd
  status=$(cat "$work/status" 2>/dev/null || echo 1)
  runs=$(grep -E "^stat::number_of_executed_units:" "$work/log" | tail -1 | awk '{print $2}')
  figures=$(grep -E "^#[0-9]+.*cov: [0-9]+ ft: [0-9]+" "$work/log" | tail -1 |
    sed -E 's/.*(cov: [0-9]+ ft: [0-9]+).*/\1/')
  artifacts=$(ls "$work" | grep -E "^(crash|leak|timeout|oom)-" || true)
  slow=$(ls "$work" | grep -E "^slow-unit-" || true)
  if [ "$status" -eq 0 ] && [ -z "$artifacts" ]; then
    echo "fuzz_$cmd: ${runs:-?} executions, ${figures:-no figures}: ok"
    passed=$((passed + 1))
    for a in $slow; do echo "  slow input (not a failure): $work/$a"; done
  else
    echo "fuzz_$cmd: ${runs:-?} executions, ${figures:-no figures}: FAILED (exit $status)"
    grep -E "^\*\*\*|ERROR:|SUMMARY:|  call:|^  arg " "$work/log" | head -20 | sed 's/^/  /'
    for a in $artifacts; do echo "  input: $work/$a"; done
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
