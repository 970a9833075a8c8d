#!/bin/sh
# verify-units.sh DIR: every unit file in DIR passes `systemd-analyze verify`
# without a single complaint, and every service is rated 2.0 or below by
# `systemd-analyze security --offline=true` (its exposure, as packaged: run
# as root, before the sysop's User= drop-in). Exits 77 (skipped) where
# systemd-analyze is absent.
set -u
dir=$1
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "SKIPPED: systemd-analyze not found (Debian: apt-get install systemd); units not verified"
  exit 77
fi
status=0
count=0
for unit in "$dir"/*.service "$dir"/*.timer "$dir"/*.path; do
  [ -e "$unit" ] || continue
  count=$((count + 1))
  # Warnings (an unknown key, a value that does not parse) leave the exit
  # status 0: any output is a failure too.
  if output=$(systemd-analyze verify --man=no "$unit" 2>&1) && [ -z "$output" ]; then
    echo "ok: $(basename "$unit")"
  else
    echo "FAILED: $(basename "$unit")"
    printf '%s\n' "$output"
    status=1
  fi
done
# The exposure of each service (0.0 to 10.0): --threshold takes tenths.
for unit in "$dir"/*.service; do
  [ -e "$unit" ] || continue
  output=$(systemd-analyze security --offline=true --threshold=20 --no-pager "$unit" 2>&1)
  rated=$?
  overall=$(printf '%s\n' "$output" | grep 'Overall exposure level')
  if [ $rated -eq 0 ] && [ -n "$overall" ]; then
    echo "ok: $(basename "$unit"): exposure $(printf "%s" "$overall" | grep -Eo "[0-9]+\.[0-9] [A-Z]+") (at most 2.0)"
  else
    echo "FAILED: $(basename "$unit"): rated above 2.0 or not rated"
    printf '%s\n' "$output" | grep -E '^(✗|→)|Overall'
    status=1
  fi
done
if [ "$count" -eq 0 ]; then
  echo "FAILED: no unit files in $dir"
  exit 1
fi
exit $status
