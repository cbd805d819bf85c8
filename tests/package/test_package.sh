#!/bin/bash
# Builds the Octave package with `make package`, installs it with pkg into a
# temporary prefix (with temporary package lists: the user's are never
# read or written), loads it and checks the installed commands and their
# help. Prints "N passed, N failed"; the exit status is non-zero on failure.
set -uo pipefail
cd "$(dirname "$0")/../.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if ! make --no-print-directory package PACKAGE_DIR="$tmp/dist"; then
  echo "package: make package failed"
  echo "0 passed, 1 failed"
  exit 1
fi
tarballs=("$tmp"/dist/conekernels-*.tar.gz)
if [ ${#tarballs[@]} -ne 1 ] || [ ! -f "${tarballs[0]}" ]; then
  echo "package: expected one tarball, found: ${tarballs[*]}"
  echo "0 passed, 1 failed"
  exit 1
fi
scripts/octave.sh --eval "addpath('$PWD/tests/package'); check_package('${tarballs[0]}', '$tmp/octave')"
