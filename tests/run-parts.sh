#!/usr/bin/env bash
# run-parts.sh LOGDIR PART...: runs `$MAKE PART` for each part in turn (all
# of them, whatever one gives), its output shown as it goes and kept in
# LOGDIR/PART.log, then ends with one line per part: passed, failed or
# skipped, its time, and the tests ctest ran and skipped in it. A part is
# skipped when it says so in a line "PART: SKIPPED ..." and succeeds.
# Exits 1 when any part failed, else 0.
set -uo pipefail
logs=$1
shift
mkdir -p "$logs"
make=${MAKE:-make}
summary=()
failed=0
for part in "$@"; do
  log=$logs/$part.log
  start=$(date +%s)
  "$make" --no-print-directory "$part" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  seconds=$(($(date +%s) - start))
  # ctest's count lines ("100% tests passed, 0 tests failed out of 412")
  # and the skipped ones it lists at the end ("<tab>12 - Name (Skipped)").
  tests=$(sed -n 's/.*tests failed out of \([0-9]*\)$/\1/p' "$log" | awk '{ n += $1 } END { print n + 0 }')
  skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log")
  counts=
  [ "$tests" -gt 0 ] && counts="; $tests tests, $skipped skipped"
  if [ "$status" -ne 0 ]; then
    outcome=failed
    failed=1
  elif why=$(grep -m1 "^$part: SKIPPED" "$log"); then
    why=${why#"$part: SKIPPED"}
    why=${why#:}
    outcome="skipped (${why# })"
  else
    outcome=passed
  fi
  summary+=("$(printf '%-16s %s, %d min %02d s%s' "$part:" "$outcome" $((seconds / 60)) \
    $((seconds % 60)) "$counts")")
done
echo
echo "make check: one line per part (the logs are in $logs)"
printf '  %s\n' "${summary[@]}"
if [ "$failed" -ne 0 ]; then
  echo "make check: FAILED"
  exit 1
fi
echo "make check: passed"
