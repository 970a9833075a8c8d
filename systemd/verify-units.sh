#!/bin/sh
# verify-units.sh DIR: every unit file in DIR passes `systemd-analyze verify`
# without a single complaint. Exits 77 (skipped) where systemd-analyze is
# absent.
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
if [ "$count" -eq 0 ]; then
  echo "FAILED: no unit files in $dir"
  exit 1
fi
exit $status
