#!/bin/sh
# package-check.sh DIR ARCH... : checks the Debian packages DIR/quibtrak_*_ARCH.deb.
# Each holds what it should, built for its machine, and lintian finds no
# error and no warning in it. The first ARCH is this machine's: its package
# is installed into a scratch root with dpkg, its programs run from there,
# the sysop's enabling of the timer and of a path instance is played, and
# then it is removed and purged: purged, nothing of it is left. The
# service's own commands run by hand there (no systemd runs as PID 1 here)
# with the environment file the package ships: unconfigured, the check
# before the run fails with one line.
set -eu

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The files every package holds, in sorted order; documentation and manual
# pages are listed without the ".gz" that dh_compress may add.
expected_files='./etc/default/quibtrak
./lib/systemd/system/quibtrak.service
./lib/systemd/system/quibtrak.timer
./lib/systemd/system/quibtrak@.path
./usr/bin/quibtrak
./usr/bin/quibtrak-sample
./usr/bin/quibtrak-view
./usr/share/doc/quibtrak/README.md
./usr/share/doc/quibtrak/changelog
./usr/share/doc/quibtrak/copyright
./usr/share/doc/quibtrak/file-formats.md
./usr/share/doc/quibtrak/performance.md
./usr/share/doc/quibtrak/reliability.md
./usr/share/doc/quibtrak/run-errors.md
./usr/share/lintian/overrides/quibtrak
./usr/share/man/man1/quibtrak-sample.1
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

# The ELF machine number (e_machine) of file $1.
elf_machine() {
  od -An -tu2 -j18 -N2 "$1" | tr -d ' '
}

# Checks that the armhf programs of package $1, unpacked below $2, run on an
# ARMv6: each statically linked (no program interpreter), the three run on
# an emulated ARM1176 with no sysroot, the report they write kept for the
# comparison below. (Their code is scanned for instructions newer than
# ARMv6 in the armhf build, tests/armhf_e2e_test.cpp: stripped, a program
# no longer tells its code from the data among it.)
check_armv6() {
  for program in quibtrak quibtrak-sample quibtrak-view; do
    if readelf -lW "$2/usr/bin/$program" | grep -q 'program interpreter'; then
      fail "$1: $program is not statically linked"
    fi
  done
  date +%F >"$scratch/armv6.date"
  armv6="qemu-arm -cpu arm1176"
  $armv6 "$2/usr/bin/quibtrak-sample" "$scratch/armv6" >"$scratch/armv6.out" 2>&1 ||
    fail "$1: quibtrak-sample does not run on an ARMv6: $(cat "$scratch/armv6.out")"
  (cd "$scratch/armv6" && SYSTEM="$scratch/armv6/" $armv6 "$2/usr/bin/quibtrak" 1 10) \
    >"$scratch/armv6.out" 2>&1 ||
    fail "$1: quibtrak does not run on an ARMv6: $(cat "$scratch/armv6.out")"
  $armv6 "$2/usr/bin/quibtrak-view" --no-color "$scratch/armv6/quibtrak.pcb" \
    >"$scratch/armv6.out" 2>&1 ||
    fail "$1: quibtrak-view does not run on an ARMv6: $(cat "$scratch/armv6.out")"
  cp "$scratch/armv6/quibtrak.pcb" "$scratch/armv6.pcb"
  echo "ok: $1: statically linked, runs on an emulated ARM1176"
}

# Checks the control fields, the file list, the programs' machine and
# lintian's verdict of package $1 for architecture $2.
check_package() {
  deb=$1
  arch=$2
  [ "$(dpkg-deb -f "$deb" Package)" = quibtrak ] || fail "$deb: package name"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb: architecture is not $arch"
  # Computed from the programs: the C library at least, with a version;
  # the armhf programs are statically linked and need no library at all.
  depends=$(dpkg-deb -f "$deb" Depends)
  if [ "$arch" = armhf ]; then
    case $depends in
      *lib*) fail "$deb: statically linked, yet Depends names a library: '$depends'" ;;
    esac
  else
    echo "$depends" | grep -Eq '(^|, )libc6 \(>= [0-9.]+\)' ||
      fail "$deb: Depends lacks a versioned libc6: '$depends'"
  fi
  # The target's own package names, not the cross toolchain's.
  case $depends in
    *-cross* | *:*) fail "$deb: Depends names cross or qualified packages: '$depends'" ;;
  esac
  printf '%s\n' "$expected_files" >"$scratch/expected"
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' |
    sed -E 's,^(\./usr/share/(doc|man)/.*)\.gz$,\1,' | sort >"$scratch/files"
  diff -u "$scratch/expected" "$scratch/files" >&2 ||
    fail "$deb: its files differ from the expected list (above)"
  case $arch in
    amd64) machine=62 ;;   # EM_X86_64
    arm64) machine=183 ;;  # EM_AARCH64
    armhf) machine=40 ;;   # EM_ARM
    *) fail "unknown architecture $arch" ;;
  esac
  # The environment file is a conffile: an upgrade keeps the sysop's edits.
  conffiles=$(dpkg-deb -I "$deb" conffiles) ||
    fail "$deb: dpkg-deb -I lists no conffiles"
  [ "$conffiles" = /etc/default/quibtrak ] ||
    fail "$deb: the conffiles are '$conffiles', not /etc/default/quibtrak"
  unpacked=$scratch/unpacked-$arch
  dpkg-deb -x "$deb" "$unpacked"
  for program in quibtrak quibtrak-sample quibtrak-view; do
    [ "$(elf_machine "$unpacked/usr/bin/$program")" = "$machine" ] ||
      fail "$deb: $program is not built for $arch"
  done
  if [ "$arch" = armhf ]; then
    check_armv6 "$deb" "$unpacked"
  fi
  # An override in the package says its reason beside it.
  if ! lintian --fail-on error,warning "$deb" >"$scratch/lintian.out" 2>&1; then
    grep -v '^running with root privileges' "$scratch/lintian.out" >&2
    fail "$deb: lintian reports an error or a warning (above)"
  fi
  echo "ok: $deb ($arch; Depends: ${depends:-none}; lintian: no error, no warning)"
}

# Every path under the scratch root but dpkg's own database, sorted, with
# the target of each symbolic link.
tree_of() {
  (cd "$1" && find . -path ./var/lib/dpkg -prune -o -printf '%p %l\n' | sort)
}

build=$1
shift
[ $# -ge 1 ] || fail "no architecture given"
native=$1
for arch in "$@"; do
  check_package "$(package_of "$build" "$arch")" "$arch"
done

deb=$(package_of "$build" "$native")
root=$scratch/root
# The directories a system with systemd has before any package with units.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc/systemd/system" \
  "$root/var/lib/systemd"
: >"$root/var/lib/dpkg/status"
tree_of "$root" >"$scratch/tree-before"

# dpkg on the scratch root, the maintainer scripts run from this system with
# DPKG_ROOT naming the root (deb-systemd-helper works there). The root holds
# no C library package: the dependencies are not checked. Run by a user
# other than root, dpkg runs as root of a user namespace of its own.
as_root=
[ "$(id -u)" -eq 0 ] || as_root="unshare --map-root-user"
dpkg_root() {
  $as_root dpkg --root="$root" --force-script-chrootless --force-depends \
    --log=/dev/null "$@" >"$scratch/dpkg.out" 2>&1 ||
    fail "dpkg $*: $(cat "$scratch/dpkg.out")"
}
# The state of the package in the scratch root's dpkg database.
package_state() {
  dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Abbrev}' quibtrak 2>/dev/null ||
    true
}

dpkg_root --install "$deb"
[ "$(package_state)" = "ii " ] || fail "not installed: '$(package_state)'"
[ -z "$(find "$root/etc/systemd/system" -name '*.wants' 2>/dev/null)" ] ||
  fail "installing enabled a unit: $(find "$root/etc/systemd/system")"

# The programs run from where the package put them.
"$root/usr/bin/quibtrak-sample" "$scratch/sample" >"$scratch/sample.out" ||
  fail "packaged quibtrak-sample failed: $(cat "$scratch/sample.out")"
# Its line runs as printed, in a shell with cron's PATH and nothing else: it
# names the quibtrak installed beside it by its full name.
line=$(sed -n '/^Run QuibTrak on it with:$/{n;s/^  //p;}' "$scratch/sample.out")
case $line in
  *"$root/usr/bin/quibtrak 1 10" | *"$root/usr/bin/quibtrak' 1 10") ;;
  *) fail "quibtrak-sample's line does not name the packaged quibtrak: '$line'" ;;
esac
env -i PATH=/usr/bin:/bin bash -c "$line" >"$scratch/line.out" 2>&1 ||
  fail "quibtrak-sample's line failed as printed: $line: $(cat "$scratch/line.out")"
[ -s "$scratch/sample/quibtrak.pcb" ] || fail "quibtrak-sample's line wrote no report"
rm "$scratch/sample/quibtrak.pcb"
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
# The armhf package's quibtrak wrote the same report on its ARMv6 (on the
# same day: the totals are today's).
if [ -f "$scratch/armv6.pcb" ] && [ "$(cat "$scratch/armv6.date")" = "$(date +%F)" ]; then
  cmp "$scratch/armv6.pcb" "$scratch/sample/quibtrak.pcb" >&2 ||
    fail "the armhf package's report on an ARMv6 differs from this machine's"
  echo "ok: the armhf package's report on an ARMv6 is this machine's, byte for byte"
fi
echo "ok: the packaged quibtrak-sample, quibtrak and quibtrak-view run from $root"
sh "$(dirname "$0")/../systemd/verify-units.sh" "$root/lib/systemd/system" ||
  [ $? -eq 77 ] || fail "the packaged systemd units do not verify"

# The installed environment file, every setting in it commented out.
defaults=$root/etc/default/quibtrak
[ -f "$defaults" ] || fail "the package installed no /etc/default/quibtrak"
! grep -En '^[[:space:]]*[A-Za-z_][A-Za-z0-9_]*=' "$defaults" >&2 ||
  fail "/etc/default/quibtrak sets the lines above; every setting must be commented out"

# The command line of setting $1 (ExecStartPre, ExecStart) of the packaged
# service, its continued lines joined, as sh words: systemd's "$$" is a
# "$", "%%" a "%", its "${NAME}" one word holding NAME's value.
unit_command() {
  awk -v key="$1=" 'index($0, key) == 1 { on = 1; $0 = substr($0, length(key) + 1) }
    on { if (sub(/\\$/, "")) { printf "%s ", $0 } else { print; on = 0 } }' \
    "$root/lib/systemd/system/quibtrak.service" |
    sed -e 's/\${\([A-Za-z_][A-Za-z0-9_]*\)}/"${\1}"/g' -e 's/\$\$/$/g' -e 's/%%/%/g'
}
# Runs the service's command line $2 in the environment file $1 alone, as
# systemd would start it, the installed programs named in the scratch root.
run_unit_command() {
  env -i PATH=/usr/bin:/bin sh -c 'set -a; . "$1"; set +a; eval "$2"' sh "$1" \
    "$(printf '%s\n' "$2" | sed "s, /usr/bin/quibtrak, $root/usr/bin/quibtrak,")"
}
check=$(unit_command ExecStartPre)
[ -n "$check" ] || fail "the packaged service has no ExecStartPre="
status=0
run_unit_command "$defaults" "$check" >"$scratch/check.out" 2>"$scratch/check.err" || status=$?
expected_line="quibtrak.service: /etc/default/quibtrak is not configured: set SYSTEM,\
 QUIBTRAK_DISPLAY, QUIBTRAK_NODE and QUIBTRAK_COUNT"
[ "$status" -eq 78 ] && [ ! -s "$scratch/check.out" ] &&
  [ "$(cat "$scratch/check.err")" = "$expected_line" ] ||
  fail "unconfigured, the service's check exited $status with '$(cat "$scratch/check.out" \
    "$scratch/check.err")', not 78 with the one line '$expected_line'"
echo "ok: unconfigured, the service's check fails (78) with: $expected_line"
# Configured for the sample installation (its settings uncommented and
# given its values), the check passes silently and the service's run
# writes the report.
sed -e "s,^#SYSTEM=.*,SYSTEM=$scratch/sample/," -e '/^#QUIBTRAK_DRIVE_C=/d' \
  -e "s,^#QUIBTRAK_DISPLAY=.*,QUIBTRAK_DISPLAY=$scratch/sample," \
  -e 's,^#QUIBTRAK_NODE=.*,QUIBTRAK_NODE=1,' -e 's,^#QUIBTRAK_COUNT=.*,QUIBTRAK_COUNT=10,' \
  "$defaults" >"$scratch/configured"
rm "$scratch/sample/quibtrak.pcb"
status=0
run_unit_command "$scratch/configured" "$check" >"$scratch/check.out" 2>&1 || status=$?
[ "$status" -eq 0 ] && [ ! -s "$scratch/check.out" ] ||
  fail "configured, the service's check exited $status: $(cat "$scratch/check.out")"
status=0
run_unit_command "$scratch/configured" "$(unit_command ExecStart)" >"$scratch/run.out" \
  2>"$scratch/run.err" || status=$?
[ "$status" -eq 0 ] && [ -s "$scratch/sample/quibtrak.pcb" ] ||
  fail "configured, the service's run exited $status: $(cat "$scratch/run.err")"
echo "ok: configured, the service's check passes and its run writes the report"

# The sysop enables the timer and a path instance, as the README says.
instance="quibtrak@$(systemd-escape --path /srv/dosbox/c/BBS/DATA/LASTCALL.DAT).path"
timer_link=$root/etc/systemd/system/timers.target.wants/quibtrak.timer
instance_link=$root/etc/systemd/system/paths.target.wants/$instance
$as_root systemctl --root="$root" --quiet enable quibtrak.timer "$instance" ||
  fail "systemctl --root enable failed"
[ -L "$timer_link" ] && [ -L "$instance_link" ] || fail "enabling made no links"

# Removed, the programs and units are gone, and so are the links that
# enabled them: none is left pointing nowhere.
dpkg_root --remove quibtrak
[ "$(package_state)" = "rc " ] || fail "not removed: '$(package_state)'"
for file in usr/bin/quibtrak usr/bin/quibtrak-view usr/bin/quibtrak-sample \
            lib/systemd/system/quibtrak.service lib/systemd/system/quibtrak.timer \
            lib/systemd/system/quibtrak@.path usr/share/doc/quibtrak; do
  [ ! -e "$root/$file" ] || fail "removed, the package left $file"
done
[ ! -L "$timer_link" ] && [ ! -L "$instance_link" ] || fail "removed, the enabling links are left"
# The sysop's settings stay until the purge.
[ -f "$defaults" ] || fail "removed, /etc/default/quibtrak went too (a conffile goes at purge)"
echo "ok: removed, the package's files and the links that enabled its units are gone"

# Purged, nothing of it is left: the links, deb-systemd-helper's state and
# the directories made for them are gone with the package's entry.
dpkg_root --purge quibtrak
[ -z "$(package_state)" ] || [ "$(package_state)" = "un " ] ||
  fail "not purged: '$(package_state)'"
tree_of "$root" >"$scratch/tree-after"
diff -u "$scratch/tree-before" "$scratch/tree-after" >&2 ||
  fail "purged, the package left the paths above behind"
echo "ok: installed, enabled, removed and purged in a scratch root; nothing of it is left"
