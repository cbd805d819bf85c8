#!/bin/bash
# Interrupts long calls of the embedded build with SIGINT (what Ctrl-C
# sends) in an interactive Octave session: congquot, which polls between its
# host products, neqmat with dense A and sparse AAT, whose tiles make no
# host call and poll between strips, and coneipm on one semidefinite block
# of order 450, which polls between the steps of an iteration. Each call
# must be abandoned (no result assigned) well before the uninterrupted call's time, and the session must
# compute correctly afterwards; prints how long after the signal each call
# ended.
#   tests/octave/interrupt.sh <folder of the embedded oct-files>
set -uo pipefail
dir=$(cd "$1" && pwd) || exit 1
work=$(mktemp -d)
trap 'kill "$pid" 2> /dev/null; rm -rf "$work"' EXIT
mkfifo "$work/in"
OPENBLAS_NUM_THREADS=1 CONEKERNELS_THREADS=2 octave-cli --no-gui -q --norc --interactive < "$work/in" > "$work/out" 2>&1 &
pid=$!
exec 3> "$work/in"

passed=0
failed=0
check() {  # check <what> <condition...>
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL interrupt: $what"; fi
}
wait_for() {  # wait_for <text>: until the session has printed it (at most 60 s)
  for _ in $(seq 1 1200); do grep -q "$1" "$work/out" && return 0; sleep 0.05; done
  return 1
}

# 30 blocks of 600: several seconds of products on one BLAS thread.
# neqmat: m = 4000, 600 blocks of 3, on two threads: about a second, timed
# once uninterrupted first.
cat >&3 <<OCTAVE
addpath('$dir'); n = 600; K = 30; blk = n*ones(1, K); B = kron(speye(K), sparse(ones(n))); E = 2*B;
m = 4000; p = 600; A = rand(m, 3*p); AAT = repmat(speye(m), 1, p); x = repmat([2; 0.5; 0.5], p, 1); z = repmat([3; 1; 0.5], p, 1);
t0 = time(); M0 = neqmat(A, AAT, x, z, 3*ones(1, p)); printf('UNINTERRUPTED %.3f\n', time() - t0);
ns = 450; rand('seed', 5); C = rand(ns); C = C + C'; I = eye(ns); As = I(:)'; Cs = C(:); Ks = struct('s', ns); os = struct('verbose', false);
disp('READY')
OCTAVE
wait_for READY

# interrupt <name> <statement assigning the variable R>: runs it, sends
# SIGINT 0.3 s after it started, prints when it ended.
interrupt() {
  local name=$1 statement=$2
  echo "unwind_protect, disp('STARTED $name'), $statement, disp('FINISHED $name'), unwind_protect_cleanup, printf('ENDED $name %.3f\n', time()), end_unwind_protect" >&3
  wait_for "STARTED $name"
  sleep 0.3
  signalled=$(date +%s.%N)
  kill -INT "$pid"
  wait_for "ENDED $name"
  ended=$(sed -n "s/.*ENDED $name \([0-9.]*\).*/\1/p" "$work/out" | head -1)
  check "$name: the call ended after the signal" test -n "$ended"
  check "$name: the call did not finish" test -z "$(grep "FINISHED $name" "$work/out")"
  after=""
  if [ -n "$ended" ]; then
    after=$(awk -v a="$signalled" -v b="$ended" 'BEGIN { printf "%.3f", b - a }')
    echo "interrupt: $name ended $after s after the signal"
  fi
}

interrupt congquot "Z = congquot(B, B, E, blk)"
interrupt neqmat "M = neqmat(A, AAT, x, z, 3*ones(1, p))"
neqmat_after=$after
interrupt coneipm "R = coneipm(As, 1, Cs, Ks, os)"
coneipm_after=$after

cat >&3 <<'OCTAVE'
printf('RESULT %d %d %d %d %d\n', exist('Z', 'var') + exist('R', 'var'), exist('M', 'var'), isequal(jprod([3;1;2], [1;2;3], 3), [11;7;11]), nnz(congquot(sparse([6 0; 0 8]), speye(2), sparse([2 0; 0 4]), [1 1]) - sparse([3 0; 0 2])) == 0, isequal(neqmat(A, AAT, x, z, 3*ones(1, p)), M0))
t0 = time(); [xs, ys, zs, info] = coneipm(As, 1, Cs, Ks, os); printf('CONEIPM %.3f %d %d\n', time() - t0, strcmp(info.status, 'solved'), abs(info.pobj - min(eig(C))) < 1e-6 * norm(C))
exit
OCTAVE
exec 3>&-
wait "$pid"

uninterrupted=$(sed -n 's/.*UNINTERRUPTED \([0-9.]*\).*/\1/p' "$work/out" | head -1)
check "no result was assigned and the session computes correctly, neqmat too" grep -q "RESULT 0 0 1 1 1" "$work/out"
# coneipm after its interrupt: the whole call, solved, its value right
coneipm_line=$(sed -n 's/.*CONEIPM \([0-9.]*\) \([0-9]*\) \([0-9]*\).*/\1 \2 \3/p' "$work/out" | head -1)
check "coneipm afterwards solves the problem it was interrupted in" test "${coneipm_line#* }" = "1 1"
# Interrupted 0.3 s in, each must end well before its own time.
ended_early() {  # ended_early <name> <seconds after the signal> <uninterrupted seconds>
  if [ -n "$2" ] && [ -n "$3" ]; then
    echo "interrupt: $1 uninterrupted takes $3 s"
    check "$1 ended well before its uninterrupted time" \
      awk -v a="$2" -v u="$3" 'BEGIN { exit !(0.3 + a < 0.6 * u) }'
  else
    check "$1's times were read" false
  fi
}
ended_early neqmat "${neqmat_after:-}" "$uninterrupted"
ended_early coneipm "${coneipm_after:-}" "${coneipm_line%% *}"
[ "$failed" -eq 0 ] || cat "$work/out"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
