#!/bin/bash
# Writes the seed corpus fuzz/corpus/<cmd>/: a few valid calls per command in
# the driver's input layout (fuzz/fuzz_command.cpp, fuzz/commands.cpp). Bytes
# from the front: mode, outputs, then the builder's choices (block count,
# block sizes, storage and pattern picks); zero bytes and the end of the input pick the plain choice,
# and values after the last byte are generated.
set -euo pipefail
cd "$(dirname "$0")/corpus"

seed() {  # seed <cmd> <name> <hex bytes...>
  mkdir -p "$1"
  local file="$1/$2"
  shift 2
  : > "$file"
  for b in "$@"; do printf "\\x$b" >> "$file"; done
}

for cmd in jprod jquot; do
  seed $cmd one-block                             # blocks [3]
  seed $cmd three-blocks 00 00 02 00 01 02        # [3 4 5]
  seed $cmd large-block 00 00 01 c8 00            # [6 3]
  seed $cmd fractional 00 00 01 e4 01             # [1.5 4] read as [1 4]
done

seed neqmat dense 00 00 02                        # m 3, blocks [3], dense A and AAT
seed neqmat both-sparse 00 00 02 01 00 01 03      # m 3, [3 4], sparse A and AAT
seed neqmat sparse-a 00 00 03 02 00 00 00 01      # m 4, [3 3 3], sparse A
seed neqmat sparse-aat 00 00 01 00 00 02          # m 2, [3], sparse AAT

seed hquot one-block                              # sparse, [3]
seed hquot two-blocks 00 00 01 00 01 00 00 01     # sparse, [3 4], A a part of the blocks
seed hquot full 00 00 00 01 01                    # dense 4x4
seed hquot trailing 00 00 02 00 00 00 00 c9 02    # [3 3 3] and one more row and column
seed hquot no-output 00 0c 01 00 01               # nlhs 0

seed congquot two-blocks                          # [3 3]
seed congquot three-blocks 00 00 02 00 01 02 00 01 00  # [3 4 5], A a part of the blocks
seed congquot trailing 00 00 01 03 01 c9 02 00    # [1 4] and one more row and column
seed congquot empty-block 00 00 02 00 d4 01       # [3 0 4]
seed congquot no-output 00 0c                     # nlhs 0

# coneipm: outputs (0: all four), m - 1, K.f, K.l - 1, the fields left out,
# the count of K.q (0: one) and its sizes, of K.r and K.s and theirs, one
# column more, maxit (0: 20), the options picked (and their values), name,
# the storage of A; its values then come from the rest.
seed coneipm linear-and-cone                              # m 1, K f 0 l 1 q 1
seed coneipm second-order 00 00 00 02 01 01 00 01 02 03 00 00 00 00 00 00 00 00   # m 3, f 1, l 2, q [3 4]
seed coneipm rotated 00 00 00 01 00 00 00 02 01 01 00 00 00 00 00 00    # m 2, l 1, r [3]
seed coneipm semidefinite 00 00 00 02 00 00 00 02 00 01 02 00 00 00 00 01   # m 3, l 1, s [3], sparse A
seed coneipm options-and-name 00 00 00 01 00 00 00 00 00 00 00 00 00 47 01 01 c9 00   # tol, path 'dense', normal 'primal', threads 3, name 'fz'
