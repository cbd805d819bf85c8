#!/bin/bash
# The benchmarks: builds the substitute host with its benchmarks and every
# Octave build of the commands in build/bench, gathers the three Octave
# builds in build/octave-bench (plain MEX files as NAME_mex.mex, gateways as
# NAME_gateway.mex, so that one session runs all three), then runs the
# Google Benchmarks, the CVXOPT peer, the Octave script, neqmat's memory
# and threads (bench/neqmat_threads.py), the solver against CVXOPT's (its problems, the models and
# tiny problems) and the semidefinite models against CVXOPT and CSDP
# (without conesolve, those two alone), each printing its table, and last
# compares the embedded oct-files with the same workloads in the
# substitute host, in alternating rounds of the two. BLAS runs on one
# thread, so that the figures do not depend on how busy the other cores are
# (but for neqmat on 2 and 4 threads, set against the formula on as many
# BLAS threads, each pinned to as many cores).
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
  -DCONEKERNELS_OCTAVE_OUTPUT="$PWD/$dir" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j "$(nproc)" --target subhost_bench neqmat_memory ckpeer octave_commands neqmat_rates > "$dir.build.log" 2>&1 ||
  { tail -30 "$dir.build.log"; exit 1; }
rm -f "$octdir"/*.oct "$octdir"/*.mex
cp "$dir"/octave/*.oct "$octdir"/
for f in "$dir"/octave-mex/*.mex; do cp "$f" "$octdir/$(basename "$f" .mex)_mex.mex"; done
for f in "$dir"/octave-gateway/*.mex; do cp "$f" "$octdir/$(basename "$f" .mex)_gateway.mex"; done
cp "$dir"/bench/neqmat_rates.mex "$octdir"/

echo
echo "== Substitute host (Google Benchmark, $runs repetitions, randomly interleaved)"
"$dir/bench/subhost_bench" --benchmark_repetitions="$runs" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 --benchmark_color=false \
  --benchmark_out="$octdir/subhost.json" --benchmark_out_format=json

echo
echo "== CVXOPT peer"
/usr/bin/python3 bench/cvxopt_peer.py "$dir" --runs "$runs"

echo
echo "== Octave"
scripts/octave.sh --eval "addpath('$octdir'); addpath('bench'); octave_bench($runs, '$octdir/octave.csv')"

scripts/octave.sh --eval "addpath('$octdir'); addpath('bench'); kept_memory"
scripts/octave.sh --eval "addpath('$octdir'); addpath('bench'); page_faults($runs)"

echo
echo "== jprod and jquot against the fastest m-code and CVXOPT, alternating rounds"
/usr/bin/python3 bench/jordan_peers.py "$dir/octave" --rounds "$runs" --runs "$runs"

echo
echo "== neqmat against the formula on 1, 2 and 4 threads, pinned, after a BLAS-3 product"
/usr/bin/python3 bench/neqmat_threads.py "$octdir" --rounds "$runs"

echo
echo "== Peak memory of one neqmat call, in both hosts"
"$dir/bench/neqmat_memory"
# Every block of 128 KiB or more mapped on allocation and unmapped when
# freed, so that the peak resident size holds every large block of the call.
GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072 \
  scripts/octave.sh --eval "addpath('$octdir'); addpath('bench'); neqmat_memory"

echo
echo "== socpsolve against CVXOPT's conelp"
scripts/octave.sh --eval "addpath('$octdir'); addpath('bench'); socpsolve_bench($runs, 'bench', '')"

echo
echo "== socpsolve against CVXOPT's conelp, ECOS and SCS on the models, and on tiny problems"
scripts/octave.sh --eval "addpath('$octdir'); addpath('bench'); socpsolve_bench($runs, '', 'all')"

echo
echo "== The sparse path's scaling against ECOS, m = 1e3 to 1e5"
scripts/octave.sh --eval "addpath('$octdir'); addpath('bench'); socp_scaling({}, [], $runs)"

echo
echo "== The semidefinite models against CVXOPT's conelp and CSDP"
scripts/octave.sh --eval "addpath('$octdir'); addpath('bench'); sdp_bench($runs, 'large')"

echo
echo "== Embedded oct-files against the substitute host"
/usr/bin/python3 bench/compare_hosts.py "$dir/bench/subhost_bench" "$PWD/$dir/octave" --rounds "$runs"
echo "load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
