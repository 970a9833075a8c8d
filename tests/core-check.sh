#!/bin/sh
# Checks that the core's object files (the arguments) need nothing of the
# C++ run-time library: every symbol they leave undefined is defined by one
# of them, is the host layer's (quibtrak::Host...), or is memcpy, memset,
# memmove or memcmp. Prints each symbol that is not, demangled, and fails.
set -eu
if [ $# -eq 0 ]; then echo "core-check: no object files given"; exit 1; fi
defined=$(mktemp)
undefined=$(mktemp)
trap 'rm -f "$defined" "$undefined"' EXIT
for object in "$@"; do
  nm --defined-only "$object" | awk 'NF == 3 && $2 ~ /[TWRDBV]/ { print $3 }'
done | sort -u > "$defined"
for object in "$@"; do
  nm --undefined-only "$object" | awk '{ print $NF }'
done | sort -u > "$undefined"
bad=$(comm -23 "$undefined" "$defined" |
  grep -Ev '^(memcpy|memset|memmove|memcmp)$' |
  grep -Ev '^_ZN8quibtrak[0-9]+Host' || true)
if [ -n "$bad" ]; then
  echo "core-check: the core needs what is not its own, the host layer's or memcpy/memset/memmove/memcmp:"
  echo "$bad" | c++filt | sed 's/^/  /'
  exit 1
fi
echo "core-check: $(wc -l < "$undefined") undefined symbols in $# objects, all the core's own, the host layer's or memcpy/memset/memmove/memcmp"
