#!/bin/sh
# Writes the help text of a help file (its leading comment block, without
# the comment characters) as a C++ raw string literal, for an oct-file.
#   scripts/help_literal.sh <toolbox/NAME.m> <output file>
set -e
{
  printf 'R"__help__('
  sed -n '/^%/!q; s/^%//; p' "$1"
  printf ')__help__"\n'
} > "$2.tmp"
mv "$2.tmp" "$2"
