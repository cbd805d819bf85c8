#!/bin/bash
# Interrupts a long congquot call of the embedded build with SIGINT (what
# Ctrl-C sends) in an interactive Octave session, then checks that the call
# was abandoned (no result), that the session computes correctly afterwards,
# and prints how long after the signal the call ended.
#   tests/octave/interrupt.sh <folder of the embedded oct-files>
set -uo pipefail
dir=$(cd "$1" && pwd) || exit 1
work=$(mktemp -d)
trap 'kill "$pid" 2> /dev/null; rm -rf "$work"' EXIT
mkfifo "$work/in"
OPENBLAS_NUM_THREADS=1 octave-cli --no-gui -q --norc --interactive < "$work/in" > "$work/out" 2>&1 &
pid=$!
exec 3> "$work/in"
# 30 blocks of 600: several seconds of products on one BLAS thread.
cat >&3 <<OCTAVE
addpath('$dir'); n = 600; K = 30; blk = n*ones(1, K); B = kron(speye(K), sparse(ones(n))); E = 2*B;
disp('READY')
OCTAVE
for _ in $(seq 1 600); do grep -q READY "$work/out" && break; sleep 0.1; done
cat >&3 <<'OCTAVE'
unwind_protect, disp('STARTED'), Z = congquot(B, B, E, blk); disp('FINISHED'), unwind_protect_cleanup, printf('ENDED %.3f\n', time()), end_unwind_protect
OCTAVE
for _ in $(seq 1 600); do grep -q STARTED "$work/out" && break; sleep 0.05; done
sleep 0.5
signalled=$(date +%s.%N)
kill -INT "$pid"
for _ in $(seq 1 600); do grep -q ENDED "$work/out" && break; sleep 0.05; done
cat >&3 <<'OCTAVE'
printf('RESULT %d %d %d\n', exist('Z', 'var'), isequal(jprod([3;1;2], [1;2;3], 3), [11;7;11]), nnz(congquot(sparse([6 0; 0 8]), speye(2), sparse([2 0; 0 4]), [1 1]) - sparse([3 0; 0 2])) == 0)
exit
OCTAVE
exec 3>&-
wait "$pid"

passed=0
failed=0
check() {  # check <what> <condition...>
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL interrupt: $what"; fi
}
ended=$(sed -n 's/.*ENDED \([0-9.]*\).*/\1/p' "$work/out" | head -1)
check "the call ended after the signal" test -n "$ended"
check "the call did not finish" test -z "$(grep FINISHED "$work/out")"
check "no result was assigned and the session computes correctly" grep -q "RESULT 0 1 1" "$work/out"
if [ -n "$ended" ]; then
  awk -v a="$signalled" -v b="$ended" 'BEGIN { printf "interrupt: the call ended %.3f s after the signal\n", b - a }'
fi
[ "$failed" -eq 0 ] || cat "$work/out"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
