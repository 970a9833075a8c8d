#!/usr/bin/env bash
# bench/display-dir.sh BUILD_DIR [WORK_DIR]: the benchmark "a run's cost
# independent of the display directory". Counts the instructions of
# `quibtrak 1 10` (valgrind --tool=callgrind, as bench/run.sh does) in a
# display directory that holds its header file and 0, 1,000 or 10,000 other
# display files, one where another user planted 50,000 names beside the
# report (every name an earlier version wrote its report into, for pids
# from 1 on), and without a header (its absence is proved by one listing)
# beside no other file and beside 10,000 display files, for the
# instructions the listing takes an entry. Each directory has had one
# run before, so the run measured replaces an earlier report, as every run
# but a BBS's first does. Prints a Markdown table and the verdict; writes the
# numbers to WORK_DIR/display-dir.out (WORK_DIR: BUILD_DIR/bench-work).
#
# Not a test: nothing here fails on a count. The exit status is not 0 only
# when something could not be built, written or run.
set -euo pipefail

if [ "$#" -lt 1 ]; then
  echo "usage: bench/display-dir.sh BUILD_DIR [WORK_DIR]" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd)
WORK=${2:-$BUILD/bench-work}
QUIBTRAK=$BUILD/src/run/quibtrak
MAKE_LOG=$BUILD/bench/bench_make_log
for program in "$QUIBTRAK" "$MAKE_LOG"; do
  if [ ! -x "$program" ]; then
    echo "display-dir.sh: $program is missing; build the bench programs first" >&2
    exit 1
  fi
done
if ! command -v valgrind > /dev/null; then
  echo "display-dir.sh: valgrind is missing: apt-get install valgrind" >&2
  exit 1
fi
for variable in $(compgen -e); do
  case $variable in LANG | LANGUAGE | LC_*) unset "$variable" ;; esac
done
mkdir -p "$WORK"
DATA=$(mktemp -d "$WORK/display-dir.XXXXXX")
trap 'rm -rf "$DATA"' EXIT

"$MAKE_LOG" "$DATA/bbs" 1 1000 > /dev/null

# A display directory: the header (unless the second word is "none") and
# the names the rest of the words make.
display_dir() {  # display_dir DIR HEADER COUNT PATTERN
  local dir=$1 header=$2 count=$3 pattern=$4
  mkdir -p "$dir"
  if [ "$header" != none ]; then
    printf '@X07@CLS@@X0F  The last callers\r\n' > "$dir/quibtrak.hdr"
  fi
  if [ "$count" -gt 0 ]; then
    (cd "$dir" && seq 1 "$count" | awk -v p="$pattern" '{ printf p "\n", $1 }' |
       xargs touch)
  fi
}
display_dir "$DATA/files0" header 0 ""
display_dir "$DATA/files1000" header 1000 "SCREEN%05d.PCB"
display_dir "$DATA/files10000" header 10000 "SCREEN%05d.PCB"
display_dir "$DATA/planted50000" header 50000 "qt%06x.tmp"
# Run as root, the planted names are another user's (64002, an id no account
# uses) in a sticky directory, where nobody else may remove them; otherwise
# they are the runner's own.
planter="the user running"
if [ "$(id -u)" = 0 ]; then
  chown -R 64002:64002 "$DATA/planted50000"
  chown 0:0 "$DATA/planted50000" "$DATA/planted50000/quibtrak.hdr"
  chmod 1777 "$DATA/planted50000"
  planter="another user, in a sticky directory"
fi
display_dir "$DATA/noheader0" none 0 ""
display_dir "$DATA/noheader10000" none 10000 "SCREEN%05d.PCB"

: > "$WORK/display-dir.out"
for case in files0 files1000 files10000 planted50000 noheader0 noheader10000; do
  dir=$DATA/$case
  (cd "$dir" && SYSTEM=$DATA/bbs/ "$QUIBTRAK" 1 10 > /dev/null)
  (cd "$dir" && SYSTEM=$DATA/bbs/ valgrind --tool=callgrind \
     --callgrind-out-file="$WORK/display-dir.$case.callgrind" \
     "$QUIBTRAK" 1 10 > /dev/null 2> "$WORK/display-dir.$case.valgrind")
  printf '%s\t%s\n' "$case" \
    "$(awk '/^totals:/ { print $2 }' "$WORK/display-dir.$case.callgrind")" \
    >> "$WORK/display-dir.out"
done

awk -v planter="$planter" '
  { ir[$1] = $2 }
  function group(n,   s, r) {
    s = sprintf("%d", n); r = ""
    while (length(s) > 3) { r = "," substr(s, length(s) - 2) r; s = substr(s, 1, length(s) - 3) }
    return s r
  }
  function vs(key) { return sprintf("%+.3f%%", (ir[key] - ir["files0"]) / ir["files0"] * 100) }
  END {
    print "Display directory (`quibtrak 1 10`, a log of 1,000 records, an earlier report in place):"
    print ""
    print "| display directory | Ir | vs. empty |"
    print "|---|---:|---:|"
    printf "| header, no other file | %s | |\n", group(ir["files0"])
    printf "| header and 1,000 display files | %s | %s |\n", group(ir["files1000"]), vs("files1000")
    printf "| header and 10,000 display files | %s | %s |\n", group(ir["files10000"]), vs("files10000")
    printf "| header and 50,000 names planted beside the report by %s | %s | %s |\n", planter, group(ir["planted50000"]), vs("planted50000")
    printf "| no header, no other file (one listing proves its absence) | %s | %s |\n", group(ir["noheader0"]), vs("noheader0")
    printf "| no header, 10,000 display files | %s | %s |\n", group(ir["noheader10000"]), vs("noheader10000")
    print ""
    lo = hi = ir["files0"]
    n = split("files1000 files10000 planted50000", keys, " ")
    for (i = 1; i <= n; i++) { v = ir[keys[i]]; if (v < lo) lo = v; if (v > hi) hi = v }
    spread = (hi - lo) / lo * 100
    printf "5. Ir of `quibtrak 1 10` with its header equal within 1%% beside 0, 1,000 and 10,000 display files and 50,000 planted names: spread %.3f%% (%s to %s): %s\n", spread, group(lo), group(hi), (spread <= 1 ? "**met**" : "**not met**")
    entry = (ir["noheader10000"] - ir["noheader0"]) / 10000
    printf "6. Without a header, instructions the listing takes an entry, (Ir beside 10,000 files − Ir beside none) / 10,000, at most 30: %.1f: %s\n", entry, (entry <= 30 ? "**met**" : "**not met**")
  }
' "$WORK/display-dir.out"
