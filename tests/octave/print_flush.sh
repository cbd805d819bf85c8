#!/bin/bash
# A line the plug-in prints reaches octave-cli's output, a pipe here, while
# the command still runs: echo_struct, after its first line, waits until
# the reader of the pipe has seen that line, and says whether it did.
#   tests/octave/print_flush.sh <folder of an echo_struct build>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(cd "$1" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flag=$work/seen
out=$("$here/../../scripts/octave.sh" --norc --eval "addpath('$dir'); echo_struct(0, '$flag', 30)" 2>&1 |
  while IFS= read -r line; do
    case $line in "waiting for "*) touch "$flag" ;; esac
    printf '%s\n' "$line"
  done)
if printf '%s\n' "$out" | grep -qx "seen"; then
  echo "1 passed, 0 failed"
else
  printf '%s\n' "$out"
  echo "FAIL print_flush: the first line did not reach the pipe while the command ran"
  echo "0 passed, 1 failed"
  exit 1
fi
