#!/bin/sh
# dos-zip-check.sh ZIP: checks that the texts of the DOS zip (`make dos`)
# are DOS text for the DOS sysop: every line ends in CR LF and is at most 79
# columns of plain ASCII; no Markdown (a line starting with "#", a backtick,
# "**", "]("); no name of a file the zip does not hold (doc/..., *.md, a
# text, program or manual page not in the zip); nothing of the other hosts (systemd, Linux paths,
# the report's file beside it, the drive variables); no placeholder of the
# build left; README.TXT gives the size of the zip's own QUIBTRAK.EXE; and the
# sample in SAMPLE\ holds its files under 8.3 names, its configurations
# naming C:\SAMPLE\DATA\ and three nodes.
#
# Exit status 0 when they are, 1 when not, 77 (skipped) when the zip or
# unzip is missing, unless QUIBTRAK_DOS_REQUIRED is set (make check-dos):
# then that is a failure too.
set -u
LC_ALL=C
export LC_ALL
zip=$1

missing() {
  echo "dos-zip-check: $1"
  if [ -n "${QUIBTRAK_DOS_REQUIRED:-}" ]; then exit 1; fi
  exit 77
}
[ -r "$zip" ] || missing "$zip is not built (make dos)"
command -v unzip >/dev/null 2>&1 || missing "unzip is missing (Debian: apt-get install unzip)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unzip -q "$zip" -d "$scratch" || { echo "dos-zip-check: cannot unpack $zip"; exit 1; }
names=$(cd "$scratch" && find . -type f | sed 's,^\./,,' | sort)
failures=0
fail() {
  echo "dos-zip-check: $*"
  failures=$((failures + 1))
}

# The zip's names: DOS 8.3 names in upper case, at its top or in the
# sample's folders SAMPLE and SAMPLE/DATA.
for name in $names; do
  echo "$name" | grep -Eq '^(SAMPLE/(DATA/)?)?[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?$' ||
    fail "$name is not a DOS 8.3 name at the zip's top or in its sample"
done
for name in QUIBTRAK.EXE README.TXT QUIBTRAK.TXT SAMPLE/CONFIG.1 SAMPLE/CONFIG.2 \
  SAMPLE/CONFIG.3 SAMPLE/QUIBTRAK.HDR SAMPLE/DATA/LASTCALL.DAT SAMPLE/DATA/BBS1.DAT \
  SAMPLE/DATA/BBS2.DAT SAMPLE/DATA/BBS3.DAT; do
  [ -f "$scratch/$name" ] || fail "the zip holds no $name"
done
# The sample's configurations name its data directory by its DOS name
# (a length byte 15 at offset 174, then the name) and three nodes (offset
# 1539); its caller log holds 30 records of 170 bytes.
for n in 1 2 3; do
  config=$scratch/SAMPLE/CONFIG.$n
  [ -f "$config" ] || continue
  [ "$(od -An -tu1 -j174 -N1 "$config" | tr -d ' ')" = 15 ] &&
    [ "$(dd if="$config" bs=1 skip=175 count=15 2>/dev/null)" = 'C:\SAMPLE\DATA\' ] ||
    fail "SAMPLE/CONFIG.$n does not name C:\\SAMPLE\\DATA\\ as its data directory"
  [ "$(od -An -tu1 -j1539 -N1 "$config" | tr -d ' ')" = 3 ] ||
    fail "SAMPLE/CONFIG.$n does not give three nodes"
done
[ ! -f "$scratch/SAMPLE/DATA/LASTCALL.DAT" ] ||
  [ "$(wc -c <"$scratch/SAMPLE/DATA/LASTCALL.DAT" | tr -d ' ')" = 5100 ] ||
  fail "SAMPLE/DATA/LASTCALL.DAT does not hold 30 callers"

. "$(dirname "$0")/plain-text.sh"

for text in $names; do
  case $text in *.TXT) ;; *) continue ;; esac
  file=$scratch/$text
  check_plain_text "$file" "$text"
  # Names of files the zip does not hold: the source tree's folders, Markdown
  # files, texts and manual pages not in the zip.
  found=$(matching "$file" '(^|[^A-Za-z0-9_])(doc|src|tests|tools|cmake|debian|systemd|build[a-z0-9-]*)/|\.md([^A-Za-z0-9]|$)')
  [ -z "$found" ] || fail "$text: names a file of the source tree: $found"
  for ref in $(tr -d '\r' <"$file" |
    grep -oiE '([a-z0-9_-]+\.(txt|exe|html?)|quibtrak[a-z-]*\.1)([^a-z0-9]|$)' |
    sed 's/[^A-Za-z0-9]$//' | tr a-z A-Z | sort -u); do
    echo "$names" | grep -qx "$ref" || fail "$text: names $ref, which the zip does not hold"
  done
  # Nothing of the other hosts, nor the build's placeholders.
  found=$(matching "$file" 'systemd|qtreport|QUIBTRAK_DRIVE_|/(etc|usr|srv|tmp|var|home|opt)/|@(VERSION|EXE_BYTES)@')
  [ -z "$found" ] || fail "$text: not DOS: $found"
done

# The program's size as the build made it, digits grouped by commas.
if [ -f "$scratch/QUIBTRAK.EXE" ] && [ -f "$scratch/README.TXT" ]; then
  size=$(wc -c <"$scratch/QUIBTRAK.EXE" | tr -d ' ' | sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta')
  grep -q "QUIBTRAK\.EXE .*($size bytes)" "$scratch/README.TXT" ||
    fail "README.TXT does not give QUIBTRAK.EXE's size, $size bytes"
fi

if [ "$failures" -ne 0 ]; then
  echo "dos-zip-check: $failures failures in $zip"
  exit 1
fi
echo "dos-zip-check: the texts of $zip are DOS text: $(echo "$names" | tr '\n' ' ')"
