#!/bin/sh
# windows-zip-check.sh ZIP: checks README.TXT of a Windows zip (`make
# windows`): the Windows sysop's own text, in the zip's folder QUIBTRAK
# beside the programs and the manuals; every line ends in CR LF and is at
# most 79 columns of plain ASCII; no Markdown; nothing of the other hosts
# (systemd, cron, apt, Linux paths, the Debian packages, make); no
# placeholder of the build left; it names only programs and texts the zip
# holds; and it tells what a Windows sysop needs: unpacking into C:\, the
# sample in a scratch folder, SYSTEM and the drive variables, schtasks, the
# viewer's line and the ERRORLEVELs, 0 to 255.
#
# Exit status 0 when it does, 1 when not, 77 (skipped) when the zip or
# unzip is missing.
set -u
LC_ALL=C
export LC_ALL
zip=$1

[ -r "$zip" ] || { echo "windows-zip-check: $zip is not built (make windows)"; exit 77; }
command -v unzip >/dev/null 2>&1 ||
  { echo "windows-zip-check: unzip is missing (Debian: apt-get install unzip)"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unzip -q "$zip" -d "$scratch" || { echo "windows-zip-check: cannot unpack $zip"; exit 1; }
failures=0
fail() {
  echo "windows-zip-check: $*"
  failures=$((failures + 1))
}
names=$(cd "$scratch" && find . -type f | sed 's,^\./,,' | sort)
file=$scratch/QUIBTRAK/README.TXT
if [ ! -f "$file" ]; then
  echo "windows-zip-check: $zip holds no QUIBTRAK/README.TXT: $names"
  exit 1
fi
for name in $names; do
  case $name in
    QUIBTRAK/*.md | QUIBTRAK/README.txt | QUIBTRAK/README.md) fail "$name: the Markdown README" ;;
  esac
done

. "$(dirname "$0")/plain-text.sh"

check_plain_text "$file" README.TXT
found=$(matching "$file" 'systemd|cron|apt(-get)? |sudo|Debian|Raspberry|\.deb|\bmake |/(etc|usr|srv|tmp|var|home|opt|lib)/|@[A-Z_]+@')
[ -z "$found" ] || fail "README.TXT: not Windows: $found"
# The programs and texts it names are the zip's.
for ref in $(tr -d '\r' <"$file" | grep -oiE '(quibtrak[a-z-]*\.(exe|txt)|readme\.txt)' | sort -u); do
  echo "$names" | grep -qix "QUIBTRAK/$ref" || fail "README.TXT: names $ref, which the zip does not hold"
done
# What a Windows sysop needs from it.
for words in 'C:\\' 'C:\\QUIBTRAK' 'quibtrak-sample C:\\QTSAMPLE' 'set SYSTEM=' \
  'QUIBTRAK_DRIVE_C=' 'schtasks /Create' 'quibtrak-view.exe --html --output' ERRORLEVEL; do
  [ -n "$(matching "$file" "$words")" ] || fail "README.TXT does not say $words"
done
for level in 0 1 2 3 5 100 101 255; do
  [ -n "$(matching "$file" "^ {1,4}$level  ")" ] || fail "README.TXT has no ERRORLEVEL $level"
done

if [ "$failures" -ne 0 ]; then
  echo "windows-zip-check: $failures failures in $zip"
  exit 1
fi
echo "windows-zip-check: README.TXT of $zip is the Windows sysop's text"
