#!/bin/bash
# Makes sure the Debian packages a task needs are installed: installs the
# missing ones when run as root, otherwise prints the one apt-get line needed.
#   scripts/deps.sh demo|test|bench|fuzz|windows
set -euo pipefail

base="g++ make cmake libopenblas-dev octave liboctave-dev"
# The Windows cross build and Wine to run it (GoogleTest's source for it
# comes with googletest).
windows="googletest g++-mingw-w64-x86-64-posix wine64"
case "${1:-test}" in
  demo) want="$base libgtest-dev octave-control octave-parallel" ;;
  test) want="$base libgtest-dev libbenchmark-dev python3-cvxopt python3-numpy python3-scipy octave-control octave-parallel clang-format valgrind clang libclang-rt-14-dev $windows" ;;
  bench) want="$base libgtest-dev libbenchmark-dev python3-cvxopt coinor-csdp python3-numpy python3-scipy" ;;
  fuzz) want="$base cmake libgtest-dev libopenblas-dev clang libclang-rt-14-dev" ;;
  windows) want="$base libgtest-dev libbenchmark-dev $windows" ;;
  *) echo "deps.sh: unknown task '$1'" >&2; exit 2 ;;
esac

missing=""
for p in $want; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
else
  echo "missing Debian packages; install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi
