#!/bin/sh
# package-check.sh BUILD [CROSS_BUILD ARCH]...
# The Debian package in BUILD holds what it should and its programs run from
# a scratch root it is unpacked into: quibtrak-sample writes a sample
# installation and quibtrak writes its report there. The packages of the
# cross builds (which cannot run here) hold the same files, built for ARCH.
set -eu

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The files every package holds, in dpkg-deb -c order.
expected_files='./usr/bin/quibtrak
./usr/bin/quibtrak-sample
./usr/bin/quibtrak-view
./usr/lib/systemd/system/quibtrak.service
./usr/lib/systemd/system/quibtrak.timer
./usr/lib/systemd/system/quibtrak@.path
./usr/share/doc/quibtrak/README.md
./usr/share/doc/quibtrak/file-formats.md
./usr/share/doc/quibtrak/performance.md
./usr/share/doc/quibtrak/quibtrak.default
./usr/share/doc/quibtrak/reliability.md
./usr/share/doc/quibtrak/run-errors.md
./usr/share/man/man1/quibtrak-view.1
./usr/share/man/man1/quibtrak.1'

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The one package in $1 for architecture $2.
package_of() {
  pattern="$1/quibtrak_*_$2.deb"
  set -- $pattern
  [ $# -eq 1 ] && [ -f "$1" ] || fail "not exactly one package $pattern: $*"
  echo "$1"
}

# Checks the control fields and the file list of package $1 for architecture $2.
check_package() {
  deb=$1
  arch=$2
  [ "$(dpkg-deb -f "$deb" Package)" = quibtrak ] || fail "$deb: package name"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb: architecture is not $arch"
  # Computed from the programs: the C library at least, with a version.
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "$depends" | grep -Eq '(^|, )libc6 \(>= [0-9.]+\)' ||
    fail "$deb: Depends lacks a versioned libc6: '$depends'"
  # The target's own package names, not the cross toolchain's.
  case $depends in
    *-cross* | *:*) fail "$deb: Depends names cross or qualified packages: '$depends'" ;;
  esac
  printf '%s\n' "$expected_files" >"$scratch/expected"
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$scratch/files"
  diff -u "$scratch/expected" "$scratch/files" >&2 ||
    fail "$deb: its files differ from the expected list (above)"
  echo "ok: $deb ($arch; Depends: $depends)"
}

# The ELF machine number (e_machine) of file $1.
elf_machine() {
  od -An -tu2 -j18 -N2 "$1" | tr -d ' '
}

build=$1
shift
deb=$(package_of "$build" amd64)
check_package "$deb" amd64
root=$scratch/root
dpkg-deb -x "$deb" "$root"
"$root/usr/bin/quibtrak-sample" "$scratch/sample" >"$scratch/sample.out" ||
  fail "packaged quibtrak-sample failed: $(cat "$scratch/sample.out")"
status=0
(cd "$scratch/sample" && SYSTEM="$scratch/sample/" "$root/usr/bin/quibtrak" 1 10) \
  >"$scratch/run.out" 2>"$scratch/run.err" || status=$?
[ "$status" -eq 0 ] || fail "packaged quibtrak exited $status: $(cat "$scratch/run.err")"
[ -s "$scratch/sample/quibtrak.pcb" ] || fail "packaged quibtrak wrote no report"
# A complete report ends with its closing line, byte 1 and CR LF.
[ "$(tail -c 3 "$scratch/sample/quibtrak.pcb" | od -An -tx1 | tr -d ' ')" = 010d0a ] ||
  fail "the report does not end with its closing line"
"$root/usr/bin/quibtrak-view" --no-color "$scratch/sample/quibtrak.pcb" >/dev/null ||
  fail "packaged quibtrak-view cannot show the report"
echo "ok: the packaged quibtrak-sample, quibtrak and quibtrak-view run from $root"
sh "$(dirname "$0")/../systemd/verify-units.sh" "$root/usr/lib/systemd/system" ||
  [ $? -eq 77 ] || fail "the packaged systemd units do not verify"

while [ $# -ge 2 ]; do
  cross_deb=$(package_of "$1" "$2")
  check_package "$cross_deb" "$2"
  case $2 in
    arm64) machine=183 ;;  # EM_AARCH64
    armhf) machine=40 ;;   # EM_ARM
    *) fail "unknown architecture $2" ;;
  esac
  cross_root=$scratch/root-$2
  dpkg-deb -x "$cross_deb" "$cross_root"
  for program in quibtrak quibtrak-sample quibtrak-view; do
    [ "$(elf_machine "$cross_root/usr/bin/$program")" = "$machine" ] ||
      fail "$cross_deb: $program is not built for $2"
  done
  shift 2
done
