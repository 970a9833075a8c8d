#!/usr/bin/env bash
# tests/replace-stress.sh BUILD_DIR [SECONDS]: the report appears whole or not
# at all, measured at length (run by hand; not part of `make check`).
#
# On a sample installation of 40,000 callers it takes the two reports of
# `quibtrak 1 32767` (2.6 MB) and `quibtrak 1 10` as references, then, while
# four readers read quibtrak.pcb over and over (each read one open, the whole
# file, compared with both references):
#   1. runs `1 32767` and `1 10` one after the other, alternating, for
#      SECONDS (20);
#   2. runs 300 pairs of `1 32767` and `1 10` started together in the same
#      directory; both must exit 0 and leave one of the references;
#   3. for SIGTERM, SIGHUP and SIGKILL, 300 times each: with the short report
#      in place, starts `1 32767` and sends the signal at a random moment in
#      its first 6 ms (the run takes about 4 ms); the report must then be the
#      short one (ended before it published) or the long one (it had).
# Prints the counts; exits 1 when any read or report was neither reference.
set -uo pipefail
# No job-control chatter about the runs the signals end.
set +m

if [ "$#" -lt 1 ]; then
  echo "usage: tests/replace-stress.sh BUILD_DIR [SECONDS]" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd)
SECONDS_ALTERNATING=${2:-20}
QUIBTRAK=$BUILD/src/run/quibtrak
SAMPLE=$BUILD/src/sample/quibtrak-sample
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quibtrak-stress.XXXXXX")
trap 'touch "$WORK/stop"; wait; rm -rf "$WORK"' EXIT

"$SAMPLE" "$WORK/inst" --callers 40000 > /dev/null
cd "$WORK/inst" || exit 1
export SYSTEM=$WORK/inst/
"$QUIBTRAK" 1 32767 > /dev/null && cp quibtrak.pcb "$WORK/long.ref"
"$QUIBTRAK" 1 10 > /dev/null && cp quibtrak.pcb "$WORK/short.ref"
echo "references: $(stat -c %s "$WORK/long.ref") and $(stat -c %s "$WORK/short.ref") bytes"

# Reader n: reads the report until $WORK/stop appears; writes its counts of
# reads and of reads that were neither reference to $WORK/reader.n.
reader() {
  local n=$1 reads=0 bad=0
  while [ ! -e "$WORK/stop" ]; do
    if ! cat quibtrak.pcb > "$WORK/snap.$n" 2> /dev/null; then
      bad=$((bad + 1))
      continue
    fi
    reads=$((reads + 1))
    if ! cmp -s "$WORK/snap.$n" "$WORK/short.ref" && ! cmp -s "$WORK/snap.$n" "$WORK/long.ref"; then
      bad=$((bad + 1))
      cp "$WORK/snap.$n" "$WORK/bad.$n.$bad"
    fi
  done
  echo "$reads $bad" > "$WORK/reader.$n"
}

# Prints which reference quibtrak.pcb is: long, short or neither.
which_report() {
  if cmp -s quibtrak.pcb "$WORK/long.ref"; then
    echo long
  elif cmp -s quibtrak.pcb "$WORK/short.ref"; then
    echo short
  else
    echo neither
  fi
}

for n in 1 2 3 4; do reader "$n" & done
failures=0

# 1. Alternating runs.
runs=0
end=$((SECONDS + SECONDS_ALTERNATING))
while [ "$SECONDS" -lt "$end" ]; do
  "$QUIBTRAK" 1 32767 > /dev/null || failures=$((failures + 1))
  "$QUIBTRAK" 1 10 > /dev/null || failures=$((failures + 1))
  runs=$((runs + 2))
done
echo "alternating: $runs runs, $failures failed"

# 2. Pairs of runs at once.
pairs_bad=0
declare -A last
for _ in $(seq 300); do
  "$QUIBTRAK" 1 32767 > /dev/null & long_pid=$!
  "$QUIBTRAK" 1 10 > /dev/null & short_pid=$!
  wait "$long_pid" || pairs_bad=$((pairs_bad + 1))
  wait "$short_pid" || pairs_bad=$((pairs_bad + 1))
  left=$(which_report)
  last[$left]=$((${last[$left]:-0} + 1))
  [ "$left" = neither ] && pairs_bad=$((pairs_bad + 1))
done
echo "pairs at once: 300, failed runs or mixed reports: $pairs_bad;" \
  "left the long report ${last[long]:-0} times, the short ${last[short]:-0}"
failures=$((failures + pairs_bad))

# 3. Signals at random moments.
for signal in TERM HUP KILL; do
  earlier=0 whole_new=0 neither=0
  for _ in $(seq 300); do
    "$QUIBTRAK" 1 10 > /dev/null
    "$QUIBTRAK" 1 32767 > /dev/null & pid=$!
    sleep "0.$(printf %06d $((RANDOM % 6000)))"
    kill "-$signal" "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    case $(which_report) in
      short) earlier=$((earlier + 1)) ;;
      long) whole_new=$((whole_new + 1)) ;;
      *) neither=$((neither + 1)) ;;
    esac
  done
  echo "SIG$signal: 300 runs; the earlier report whole $earlier times, the new one" \
    "whole $whole_new times, neither $neither times"
  failures=$((failures + neither))
done

touch "$WORK/stop"
wait
reads=0
bad=0
for n in 1 2 3 4; do
  read -r r b < "$WORK/reader.$n"
  reads=$((reads + r))
  bad=$((bad + b))
done
echo "reads: $reads, mixed, short or missing: $bad"
leftovers=$(find . -maxdepth 1 -name 'qt*.tmp' ! -name qtreport.tmp ! -name 'qtrepor[123].tmp' |
  wc -l)
echo "files left beside the report: $(find . -maxdepth 1 -name 'qt*.tmp' | tr '\n' ' ')"
failures=$((failures + bad + leftovers))
if [ "$failures" -ne 0 ]; then
  echo "FAILED: $failures" >&2
  exit 1
fi
echo "all whole"
