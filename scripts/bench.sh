#!/bin/bash
# The benchmarks: builds the substitute host with its benchmarks in
# build/bench and the Octave MEX files with the host-call probe in
# build/octave-bench, then runs the Google Benchmarks, the CVXOPT peer and the
# Octave script; each prints its table. BLAS runs on one thread, so that the
# figures do not depend on how busy the other cores are.
#   scripts/bench.sh [runs]     (repetitions per figure, default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
export OPENBLAS_NUM_THREADS=1
dir=build/bench
octdir=build/octave-bench
mkdir -p build "$octdir"

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONEKERNELS_BENCHMARKS=ON \
  > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j "$(nproc)" --target subhost_bench ckpeer > "$dir.build.log" 2>&1 ||
  { tail -30 "$dir.build.log"; exit 1; }

echo
echo "== Substitute host (Google Benchmark, $runs repetitions, randomly interleaved)"
"$dir/bench/subhost_bench" --benchmark_repetitions="$runs" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 --benchmark_color=false

echo
echo "== CVXOPT peer"
/usr/bin/python3 bench/cvxopt_peer.py "$dir" --runs "$runs"

echo
echo "== Octave"
scripts/octave.sh --eval "addpath('toolbox'); build_conekernels('outdir', '$octdir')" |
  { grep -v '^smoke test ok' || true; }
(cd "$octdir" && CXXFLAGS="-O2 -std=c++17 -Wall -Wextra -Werror" \
  mkoctfile --mex ../../bench/probe_hostcall.cpp -o probe_hostcall.mex)
scripts/octave.sh --eval "addpath('$octdir'); addpath('bench'); octave_bench($runs)"

echo
echo "== socpsolve against CVXOPT's conelp"
scripts/octave.sh --eval "addpath('$octdir'); addpath('bench'); socpsolve_bench($runs)"
echo "load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
