#!/bin/bash
# Runs the hostile-input table hostile.cases in GNU Octave, every case in an
# octave-cli process of its own (several at a time), so that a crash shows as
# the process dying rather than as an error. Prints each failure and ends
# with "N passed, N failed".
#   tests/octave/hostile.sh [folder of the MEX files, default build/octave]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mexdir=$(cd "${1:-$here/../../build/octave}" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

quote() { printf "%s" "$1" | sed "s/'/''/g"; }

# One script per case and command.
count=0
while IFS= read -r line; do
  case "$line" in '#'* | '') continue ;; esac
  IFS='|' read -r cmds statement expect <<< "$line"
  cmds=$(echo "$cmds" | tr -d ' ')
  statement=$(echo "$statement" | sed -E 's/^ +| +$//g')
  expect=$(echo "$expect" | sed -E 's/^ +| +$//g')
  for cmd in ${cmds//,/ }; do
    count=$((count + 1))
    s=${statement//\{cmd\}/$cmd}
    e=${expect//\{cmd\}/$cmd}
    text=$(echo "${e:1}" | sed -E 's/^ +//')
    {
      echo "addpath('$mexdir');"
      echo "verdict = '';"
      echo "try"
      echo "  $s;"
      if [ "${e:0:1}" = "!" ]; then
        echo "  verdict = 'FAIL: no error';"
      else
        echo "  if ~($text), verdict = 'FAIL: wrong result'; end"
      fi
      echo "catch err"
      if [ "${e:0:1}" = "!" ]; then
        echo "  if isempty(strfind(err.message, '$(quote "$text")')), verdict = ['FAIL: ' err.message]; end"
      else
        echo "  verdict = ['FAIL: ' err.message];"
      fi
      echo "end"
      # The session must still compute after the case.
      echo "if isempty(verdict) && ~isequal(jprod([3;1;2], [1;2;3], 3), [11;7;11]), verdict = 'FAIL: wrong product after the case'; end"
      echo "if isempty(verdict), verdict = 'PASS'; end"
      echo "printf('VERDICT %s\n', verdict);"
    } > "$work/case$count.m"
    printf "%s | %s\n" "$s" "$e" > "$work/case$count.txt"
  done
done < "$here/hostile.cases"

export work
seq 1 "$count" | xargs -P "$(nproc)" -I{} sh -c \
  'octave-cli --no-gui --no-window-system -q --norc "$work/case{}.m" > "$work/case{}.out" 2>&1; echo $? > "$work/case{}.rc"'

passed=0
failed=0
for i in $(seq 1 "$count"); do
  rc=$(cat "$work/case$i.rc")
  verdict=$(grep "^VERDICT " "$work/case$i.out" | tail -1 | cut -c9-)
  if [ "$rc" -eq 0 ] && [ "$verdict" = "PASS" ]; then
    passed=$((passed + 1))
    continue
  fi
  failed=$((failed + 1))
  if [ -z "$verdict" ]; then
    if [ "$rc" -gt 128 ]; then
      verdict="CRASH: killed by signal $((rc - 128))"
    else
      verdict="CRASH: exit $rc without a verdict"
    fi
  fi
  echo "$(cat "$work/case$i.txt")"
  echo "  $verdict"
  grep -v "^VERDICT " "$work/case$i.out" | grep -v "ignoring const execution_exception" | head -5 | sed 's/^/  /'
done
echo "hostile: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
