# plain-text.sh: sourced by the zip checks (dos-zip-check.sh,
# windows-zip-check.sh), which define fail(). The checks a text of a zip
# meets on DOS and Windows alike.

# Every line of file $1 that matches the extended regular expression $2,
# numbered, CR LF left out.
matching() {
  tr -d '\r' <"$1" | grep -nE -e "$2" || true
}

# Checks that file $1 (named $2 in the failures) is plain text as DOS and
# cmd.exe show it: CR LF at every line end, no lone CR or LF, nothing after
# the last line; printable ASCII, CR and LF only; lines of at most 79
# columns; no Markdown (a line starting with "#", a backtick, "**", "](").
check_plain_text() {
  lone=$(od -An -v -tx1 "$1" | tr -s ' \n' '\n\n' | grep -v '^$' |
    awk 'BEGIN { prev = "" }
      $1 == "0a" && prev != "0d" { n++ }
      prev == "0d" && $1 != "0a" { n++ }
      { prev = $1 }
      END { if (prev != "0a") n++; print n + 0 }')
  [ "$lone" -eq 0 ] || fail "$2: $lone line ends that are not CR LF"
  other=$(tr -d '\r\n\040-\176' <"$1" | wc -c)
  [ "$other" -eq 0 ] || fail "$2: $other bytes that are not printable ASCII"
  long=$(tr -d '\r' <"$1" | awk 'length($0) > 79 { printf " %d (%d)", NR, length($0) }')
  [ -z "$long" ] || fail "$2: lines longer than 79 columns:$long"
  found=$(matching "$1" '^#|`|\*\*|\]\(')
  [ -z "$found" ] || fail "$2: Markdown: $found"
}
