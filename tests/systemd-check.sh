#!/bin/sh
# systemd-check.sh BUILD DEB: the package's units under a real systemd.
#
# A minimal Debian 12 root (mmdebstrap, its mirror taken from this machine's
# own apt sources) is made once and kept as BUILD/systemd-root; each run
# boots it under systemd-nspawn with a throw-away overlay over it (so the
# kept root never changes), systemd as the container's PID 1, installs the
# package DEB there with dpkg and checks, as a sysop would meet it:
#   installing starts and enables nothing;
#   unconfigured, a start fails with status 78 and the journal says what to
#   set;
#   `systemctl show` has the sandbox, and a probe run with the service's own
#   settings shows it applied (read-only /usr and /etc, /home hidden, no
#   network, the three capabilities);
#   configured, with the sysop's User= drop-in, a change of the caller log
#   runs the service once (the path unit) and the report and the web page
#   belong to the BBS's user;
#   a run error's reason reaches the journal;
#   a BBS tree under /home, which ProtectHome=yes hides, is named by the
#   check with its mend, and the mend works;
#   the timer fires;
#   removed, everything is stopped and no link is left pointing nowhere.
# Commands go into the container with nsenter (no machined, no system bus
# of the host's is needed); every wait is for a condition, with a deadline.
#
# Exits 0 when every check holds, 1 when one does not, 77 (skipped, saying
# why) where it cannot run: not root, no systemd-nspawn or mmdebstrap, no
# cgroup it may make, no apt sources to take the mirror from.
set -u
LC_ALL=C
export LC_ALL

build=$1
deb=$2
started=$(date +%s)

skip() {
  echo "SKIPPED: $*"
  exit 77
}
failures=0
failed() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
ok() {
  echo "ok: $*"
}

[ "$(id -u)" -eq 0 ] || skip "not root: booting a systemd under systemd-nspawn needs root"
for tool in systemd-nspawn mmdebstrap nsenter setsid; do
  command -v "$tool" >/dev/null 2>&1 ||
    skip "$tool not found (Debian: apt-get install systemd-container mmdebstrap)"
done
[ -f "$deb" ] || { echo "FAILED: no package $deb (make package)"; exit 1; }

# The mirror: this machine's own apt sources.
sources=
for file in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
  if [ -s "$file" ]; then
    sources=$file
    break
  fi
done
[ -n "$sources" ] || skip "no apt sources (/etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list) to take the mirror from"

# The cgroup of the container, one in each hierarchy this machine mounts:
# without a manager of the host's to make one, nspawn would otherwise put
# its own at the top.
name=quibtrak-check-$$
if [ -f /sys/fs/cgroup/cgroup.controllers ]; then
  hierarchies=/sys/fs/cgroup
else
  hierarchies=
  for dir in /sys/fs/cgroup/systemd /sys/fs/cgroup/unified; do
    [ -f "$dir/cgroup.procs" ] && hierarchies="$hierarchies $dir"
  done
fi
[ -n "$hierarchies" ] || skip "no cgroup hierarchy for systemd under /sys/fs/cgroup"
made=
remove_cgroups() {
  for dir in $made; do
    find "$dir" -depth -type d -exec rmdir {} \; 2>/dev/null
  done
}
for dir in $hierarchies; do
  if ! mkdir "$dir/$name" 2>/dev/null; then
    remove_cgroups
    skip "no cgroup write: cannot make $dir/$name"
  fi
  made="$made $dir/$name"
done

scratch=$(mktemp -d)
nspawn=
leader=
cleanup() {
  if [ -n "$nspawn" ] && kill -0 "$nspawn" 2>/dev/null; then
    [ -n "$leader" ] && timeout 30 nsenter -t "$leader" -a -- \
      /usr/bin/systemctl poweroff >/dev/null 2>&1
    # The container's poweroff, then nspawn's exit.
    deadline=$(($(date +%s) + 60))
    while kill -0 "$nspawn" 2>/dev/null && [ "$(date +%s)" -lt "$deadline" ]; do
      sleep 0.1
    done
    kill "$nspawn" 2>/dev/null
    wait "$nspawn" 2>/dev/null
  fi
  remove_cgroups
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The root, made once: a new one when the way it is made changes (one
# check at a time makes it; the others wait for it).
root=$build/systemd-root
recipe="mmdebstrap --variant=minbase --include=systemd,systemd-sysv,dbus bookworm"
mkdir -p "$build"
exec 9>"$root.lock"
flock 9
if [ "$(cat "$root.recipe" 2>/dev/null)" != "$recipe $(cat "$sources")" ]; then
  rm -rf "$root" "$root.new" "$root.recipe"
  made_at=$(date +%s)
  if ! $recipe "$root.new" "$sources" >"$scratch/mmdebstrap.out" 2>&1; then
    tail -n 20 "$scratch/mmdebstrap.out"
    echo "FAILED: mmdebstrap could not make the root from $sources"
    exit 1
  fi
  mv "$root.new" "$root"
  printf '%s\n' "$recipe $(cat "$sources")" >"$root.recipe"
  echo "ok: made the root $root ($(du -sh "$root" | cut -f1), $(($(date +%s) - made_at)) s)"
fi
flock -u 9

# What goes into the container, read-only at /mnt/quibtrak-check: the
# package and the probe.
input=$scratch/input
mkdir "$input"
cp "$deb" "$input/quibtrak.deb"
# The probe: what the service's sandbox lets a process of it see and do,
# one line each, into the file $1.
cat >"$input/probe.sh" <<'EOF'
exec >"$1" 2>&1
for dir in /usr /etc; do
  if touch "$dir/quibtrak-probe" 2>/dev/null; then echo "$dir: writable"; else echo "$dir: read-only"; fi
done
for file in /home/sysop/secret /root/secret; do
  if [ -e "$file" ]; then echo "$file: seen"; else echo "$file: hidden"; fi
done
echo "network interfaces: $(ls /sys/class/net | tr '\n' ' ')"
if bash -c 'exec 3<>/dev/tcp/127.0.0.1/9' 2>/dev/null; then echo "socket: made"; else echo "socket: refused"; fi
echo "tmp: $(ls -A /tmp | tr '\n' ' ')"
sed -n -e 's/^\(Cap[A-Za-z]*\):[[:space:]]*/\1 /p' -e 's/^\(NoNewPrivs\|Seccomp\):[[:space:]]*/\1 /p' /proc/self/status
EOF

# The boot: nspawn in the cgroup made for it, in a session of its own.
(
  for dir in $made; do sh -c 'echo $PPID' >"$dir/cgroup.procs"; done
  SYSTEMD_NSPAWN_UNIFIED_HIERARCHY=1 exec setsid systemd-nspawn --quiet --register=no \
    --keep-unit --private-network --system-call-filter=bpf --console=read-only \
    --volatile=overlay --machine="$name" --directory="$root" \
    --bind-ro="$input:/mnt/quibtrak-check" --boot </dev/null >"$scratch/nspawn.out" 2>&1
) &
nspawn=$!
booted_at=$(date +%s)

# The container's PID 1: the child of nspawn that is systemd.
deadline=$(($(date +%s) + 60))
while [ -z "$leader" ] && [ "$(date +%s)" -lt "$deadline" ]; do
  # (setsid runs nspawn itself, or as its child where it must fork.)
  for child in $(cat /proc/"$nspawn"/task/*/children /proc/"$nspawn"/task/*/children 2>/dev/null |
    sed 's,^,/proc/,; s,$,/task/*/children,' | xargs cat 2>/dev/null) \
    $(cat /proc/"$nspawn"/task/*/children 2>/dev/null); do
    [ "$(cat /proc/"$child"/comm 2>/dev/null)" = systemd ] && leader=$child
  done
  [ -n "$leader" ] || sleep 0.1
  kill -0 "$nspawn" 2>/dev/null || break
done
if [ -z "$leader" ]; then
  cat "$scratch/nspawn.out"
  echo "FAILED: systemd-nspawn started no systemd (above)"
  exit 1
fi

# Runs a command inside, as root, with a plain environment; a hang ends
# after two minutes.
inside() {
  timeout 120 nsenter -t "$leader" -a -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"
}
# Runs a shell command line inside.
inside_sh() {
  inside sh -c "$1"
}

# systemctl asks PID 1 over its private socket, which systemd makes only
# some way into its start: asked before that, it fails at once ("Failed to
# connect to bus") and tells no state. Under load the leader is found well
# before then, so the socket is waited for first.
deadline=$(($(date +%s) + 60))
until inside test -S /run/systemd/private || [ "$(date +%s)" -ge "$deadline" ]; do
  sleep 0.2
done
state=$(inside systemctl is-system-running --wait)
case $state in
  running) ok "systemd booted in the container ($(($(date +%s) - booted_at)) s)" ;;
  degraded) ok "systemd booted in the container, degraded: $(inside systemctl --failed --plain --no-legend | tr '\n' ' ')" ;;
  *)
    cat "$scratch/nspawn.out"
    echo "FAILED: the container's systemd is '$state', not running"
    exit 1
    ;;
esac

# The journal of the last run of unit $1: systemd's lines about it and the
# lines of its processes.
journal_of_run() {
  id=$(inside systemctl show -p InvocationID --value "$1")
  inside journalctl --sync
  inside journalctl --no-pager -o cat INVOCATION_ID="$id" + _SYSTEMD_INVOCATION_ID="$id"
}
# The lines the processes of the last run of unit $1 wrote.
output_of_run() {
  id=$(inside systemctl show -p InvocationID --value "$1")
  inside journalctl --sync
  inside journalctl --no-pager -o cat _SYSTEMD_INVOCATION_ID="$id"
}
# systemd's lines when it starts a unit ("Starting ..."), and when a start
# of a oneshot service ends ("Finished ...", "Failed to start ...").
starting=MESSAGE_ID=7d4958e842da4a758f6c1cdc7b36dcc5
ended="MESSAGE_ID=39f53479d3a045ac8e11786248231fbf MESSAGE_ID=be02cf6855d2428ba40df7e9d022f03d"
# How many times quibtrak.service was started.
starts() {
  inside journalctl --sync
  inside journalctl --no-pager -o cat -u quibtrak.service $starting | wc -l
}
# How many starts of quibtrak.service have ended.
ends() {
  inside journalctl --sync
  inside journalctl --no-pager -o cat -u quibtrak.service $ended | wc -l
}
# Waits up to $1 seconds for the shell condition $2 to hold inside;
# false when it never did.
wait_for() {
  until_at=$(($(date +%s) + $1))
  until inside_sh "$2" >/dev/null 2>&1; do
    [ "$(date +%s)" -lt "$until_at" ] || return 1
    sleep 0.2
  done
}
# The property $2 of unit $1.
property() {
  inside systemctl show -p "$2" --value "$1"
}
# Starts quibtrak.service once, as `systemctl start` does: its exit status.
start_service() {
  inside systemctl start quibtrak.service >/dev/null 2>&1
}

# --- Installed: nothing runs, nothing is enabled.
if ! inside dpkg -i /mnt/quibtrak-check/quibtrak.deb >"$scratch/dpkg.out" 2>&1; then
  cat "$scratch/dpkg.out"
  echo "FAILED: dpkg -i the package (above)"
  exit 1
fi
units="quibtrak.service quibtrak.timer"
active=$(inside systemctl is-active $units | tr '\n' ' ')
enabled=$(inside systemctl is-enabled $units 2>&1 | tr '\n' ' ')
links=$(inside find /etc/systemd/system -name 'quibtrak*')
if [ "$active" = "inactive inactive " ] && [ "$enabled" = "static disabled " ] &&
  [ -z "$links" ] && [ "$(starts)" -eq 0 ]; then
  ok "installed, nothing is started or enabled"
else
  failed "installed: active '$active', enabled '$enabled', links '$links', $(starts) starts"
fi

# Starts the service, which must fail with 78 (EX_CONFIG) and print the one
# line $2 (the check's own words, in the journal); $1 names the case.
expect_config_refusal() {
  if start_service; then
    failed "$1: the start succeeded"
    return
  fi
  journal_of_run quibtrak.service >"$scratch/journal"
  output_of_run quibtrak.service >"$scratch/output"
  if grep -q 'status=78/CONFIG' "$scratch/journal" &&
    [ "$(cat "$scratch/output")" = "$2" ]; then
    ok "$1: the start fails (78) and the journal says: $2"
  else
    failed "$1: the journal of the start lacks status 78 or the line '$2'; it holds:"
    sed 's/^/  | /' "$scratch/journal"
  fi
}

# --- Unconfigured: the start fails with 78, the journal says what to set.
expected="quibtrak.service: /etc/default/quibtrak is not configured: set SYSTEM, QUIBTRAK_DISPLAY, QUIBTRAK_NODE and QUIBTRAK_COUNT"
expect_config_refusal unconfigured "$expected"

# --- The sandbox, as systemctl shows it.
inside systemctl show quibtrak.service -p NoNewPrivileges -p CapabilityBoundingSet \
  -p AmbientCapabilities -p PrivateNetwork -p RestrictAddressFamilies -p IPAddressDeny \
  -p PrivateTmp -p PrivateDevices -p ProtectSystem -p ProtectHome -p ProtectKernelTunables \
  -p ProtectControlGroups -p ProtectProc -p RestrictNamespaces -p MemoryDenyWriteExecute \
  -p SystemCallArchitectures -p SystemCallErrorNumber -p UMask -p StandardError \
  >"$scratch/show.raw"
deny=$(sed -n 's/^IPAddressDeny=//p' "$scratch/show.raw" | tr ' ' '\n' | sort | tr '\n' ' ')
sed "s|^IPAddressDeny=.*|IPAddressDeny=${deny% }|" "$scratch/show.raw" >"$scratch/show"
# (RestrictAddressFamilies=none shows as empty, SystemCallErrorNumber= as
# the number, EPERM 1; IPAddressDeny= lists its two networks in either
# order, sorted above.)
cat >"$scratch/show.expected" <<'EOF'
UMask=0022
CapabilityBoundingSet=cap_chown cap_dac_override cap_fowner
AmbientCapabilities=
SystemCallErrorNumber=1
SystemCallArchitectures=native
StandardError=journal
ProtectSystem=full
ProtectHome=yes
MemoryDenyWriteExecute=yes
ProtectKernelTunables=yes
ProtectControlGroups=yes
ProtectProc=invisible
PrivateNetwork=yes
PrivateTmp=yes
PrivateDevices=yes
NoNewPrivileges=yes
RestrictNamespaces=yes
RestrictAddressFamilies=
IPAddressDeny=0.0.0.0/0 ::/0
EOF
if sort "$scratch/show" | cmp -s - "$(sort "$scratch/show.expected" >"$scratch/show.sorted" && echo "$scratch/show.sorted")"; then
  ok "systemctl show has the sandbox"
else
  failed "systemctl show differs from the sandbox expected:"
  sort "$scratch/show" | diff -u "$scratch/show.sorted" - | sed 's/^/  | /'
fi

# --- The sandbox applied: the service's own settings, its commands
# replaced by the probe (as packaged: root with the three capabilities).
inside_sh 'mkdir -p /home/sysop /srv/probe /etc/systemd/system/quibtrak.service.d &&
  : >/home/sysop/secret && : >/root/secret && : >/tmp/host-file &&
  printf "[Service]\nExecStartPre=\nExecStart=\nExecStartPost=\nExecStart=/bin/sh /mnt/quibtrak-check/probe.sh /srv/probe/result\n" \
    >/etc/systemd/system/quibtrak.service.d/probe.conf && systemctl daemon-reload'
if start_service; then
  inside cat /srv/probe/result >"$scratch/probe"
  cat >"$scratch/probe.expected" <<'EOF'
/usr: read-only
/etc: read-only
/home/sysop/secret: hidden
/root/secret: hidden
network interfaces: lo 
socket: refused
tmp: 
CapInh 0000000000000000
CapPrm 000000000000000b
CapEff 000000000000000b
CapBnd 000000000000000b
CapAmb 0000000000000000
NoNewPrivs 1
Seccomp 2
EOF
  if cmp -s "$scratch/probe.expected" "$scratch/probe"; then
    ok "a probe in the service's sandbox: /usr and /etc read-only, /home and /root hidden, no network, a private /tmp, CAP_CHOWN CAP_DAC_OVERRIDE CAP_FOWNER only, no new privileges, a system-call filter"
  else
    failed "the probe in the service's sandbox saw otherwise:"
    diff -u "$scratch/probe.expected" "$scratch/probe" | sed 's/^/  | /'
  fi
else
  failed "the probe did not run:"
  journal_of_run quibtrak.service | sed 's/^/  | /'
fi
inside_sh 'rm /etc/systemd/system/quibtrak.service.d/probe.conf && systemctl daemon-reload'

# --- Configured as the README says, with the BBS's user: the sample
# installation under /srv/bbs, the web page in a directory of the BBS
# user's.
display=/srv/bbs
log=/srv/bbs/DATA/lastcall.dat
configure() {
  # $1 the BBS tree and display directory, $2 the node.
  inside_sh "sed -e \"s,^#SYSTEM=.*,SYSTEM=$1/,\" -e '/^#QUIBTRAK_DRIVE_C=/d' \
    -e 's,^#QUIBTRAK_DISPLAY=.*,QUIBTRAK_DISPLAY=$1,' -e 's,^#QUIBTRAK_NODE=.*,QUIBTRAK_NODE=$2,' \
    -e 's,^#QUIBTRAK_COUNT=.*,QUIBTRAK_COUNT=10,' \
    -e 's,^#QUIBTRAK_HTML=.*,QUIBTRAK_HTML=/srv/www/lastcallers.html,' \
    /root/quibtrak.default >/etc/default/quibtrak"
}
inside_sh 'cp /etc/default/quibtrak /root/quibtrak.default &&
  useradd --system --user-group --home-dir /home/bbs --create-home bbs &&
  quibtrak-sample /srv/bbs >/dev/null && install -d -o bbs -g bbs /srv/www &&
  chown -R bbs:bbs /srv/bbs &&
  printf "[Service]\nUser=bbs\nGroup=bbs\n" >/etc/systemd/system/quibtrak.service.d/override.conf &&
  systemctl daemon-reload'
configure "$display" 1

# --- A change of the caller log runs the service once.
instance="quibtrak@$(inside systemd-escape --path "$log").path"
if ! inside systemctl enable --now "$instance" >"$scratch/enable.out" 2>&1; then
  failed "systemctl enable --now $instance: $(cat "$scratch/enable.out")"
fi
before=$(starts)
before_ends=$(ends)
# One more call: the last record appended again, in one write.
inside_sh "tail -c 170 $log >/tmp/record && cat /tmp/record >>$log"
if wait_for 60 "[ \$(journalctl --sync; journalctl -o cat -u quibtrak.service $ended | wc -l) -gt $before_ends ] &&
  [ \$(systemctl show -p SubState --value $instance) = waiting ]"; then
  runs=$(($(starts) - before))
  result=$(property quibtrak.service Result)
  owners=$(inside stat -c '%U %a %n' "$display/quibtrak.pcb" /srv/www/lastcallers.html | tr '\n' ' ')
  if [ "$runs" -eq 1 ] && [ "$result" = success ] &&
    [ "$owners" = "bbs 644 $display/quibtrak.pcb bbs 644 /srv/www/lastcallers.html " ]; then
    ok "a change of the caller log ran the service once; the report and the page belong to the BBS's user: $owners"
  else
    failed "after a change of the caller log: $runs runs, result '$result', files '$owners'"
    journal_of_run quibtrak.service | sed 's/^/  | /'
  fi
else
  failed "a change of the caller log did not run the service within 60 s"
  inside journalctl --no-pager -o cat -u quibtrak.service -u "$instance" | tail -n 20 | sed 's/^/  | /'
fi
# The run's other lines (the sample's node 3 a day behind) reach the journal.
if output_of_run quibtrak.service | grep -q "node 3"; then
  ok "the run's notice of the stale node 3 is in the journal"
else
  failed "the run's notice of the stale node 3 is not in the journal"
fi

# --- A run error's reason reaches the journal.
configure "$display" 7
if start_service; then
  failed "a run for node 7, which has no configuration, succeeded"
else
  journal_of_run quibtrak.service >"$scratch/journal"
  output_of_run quibtrak.service >"$scratch/output"
  if grep -q 'status=2/' "$scratch/journal" && grep -q "$display/Config.7" "$scratch/output"; then
    ok "a run error (002) is in the journal with its reason: $(grep "$display/Config.7" "$scratch/output")"
  else
    failed "the journal of a run error (node 7 has no configuration) lacks status 2 or a reason naming $display/Config.7; it holds:"
    sed 's/^/  | /' "$scratch/journal"
  fi
fi

# --- A BBS tree under /home: ProtectHome=yes hides it, the check says so
# and names the mend, and the mend makes the run work.
home_tree=/home/bbs/bbs
inside_sh "quibtrak-sample $home_tree >/dev/null && chown -R bbs:bbs $home_tree"
configure "$home_tree" 1
expected="quibtrak.service: QUIBTRAK_DISPLAY=$home_tree is under /home, which ProtectHome=yes hides from the service: add ProtectHome=no to its drop-in (systemctl edit quibtrak.service)"
expect_config_refusal "a BBS tree under /home" "$expected"
inside_sh "printf '[Service]\nProtectHome=no\n' >/etc/systemd/system/quibtrak.service.d/home.conf &&
  systemctl daemon-reload"
if start_service && [ "$(inside stat -c %U "$home_tree/quibtrak.pcb")" = bbs ]; then
  ok "a BBS tree under /home with ProtectHome=no in a drop-in: the run writes the report"
else
  failed "a BBS tree under /home with ProtectHome=no in a drop-in: the run failed:"
  journal_of_run quibtrak.service | sed 's/^/  | /'
fi
inside_sh 'rm /etc/systemd/system/quibtrak.service.d/home.conf && systemctl daemon-reload'
configure "$display" 1

# --- The timer fires: OnBootSec=1min from the container's start (a test
# drop-in makes it accurate to the second rather than the minute).
inside_sh 'mkdir -p /etc/systemd/system/quibtrak.timer.d &&
  printf "[Timer]\nAccuracySec=1s\n" >/etc/systemd/system/quibtrak.timer.d/accuracy.conf &&
  systemctl daemon-reload'
before_ends=$(ends)
if ! inside systemctl enable --now quibtrak.timer >"$scratch/enable.out" 2>&1; then
  failed "systemctl enable --now quibtrak.timer: $(cat "$scratch/enable.out")"
fi
if wait_for 180 "[ \$(journalctl --sync; journalctl -o cat -u quibtrak.service $ended | wc -l) -gt $before_ends ]"; then
  result=$(property quibtrak.service Result)
  if [ "$result" = success ]; then
    ok "the timer fired $(($(date +%s) - booted_at)) s after the boot; the run succeeded"
  else
    failed "the timer's run ended with '$result'"
    journal_of_run quibtrak.service | sed 's/^/  | /'
  fi
else
  failed "the timer did not fire within 180 s: $(inside systemctl list-timers --all --no-pager quibtrak.timer)"
fi

# --- Removed: everything stops, no link is left pointing nowhere.
if ! inside dpkg -r quibtrak >"$scratch/dpkg.out" 2>&1; then
  cat "$scratch/dpkg.out"
  failed "dpkg -r quibtrak (above)"
fi
active=$(inside systemctl is-active quibtrak.service quibtrak.timer "$instance" | tr '\n' ' ')
dangling=$(inside find /etc/systemd/system -xtype l)
left=$(inside find /etc/systemd/system -name 'quibtrak*' -type l)
if [ "$active" = "inactive inactive inactive " ] && [ -z "$dangling" ] && [ -z "$left" ]; then
  ok "removed, the service, the timer and the path instance are stopped, and no link is left"
else
  failed "removed: active '$active', links left '$left', links pointing nowhere '$dangling'"
fi
# Purged, what is left is the sysop's own: the drop-ins of /etc/systemd/system.
inside dpkg --purge quibtrak >/dev/null 2>&1 || failed "dpkg --purge quibtrak"
left=$(inside find /etc/systemd/system /etc/default -name 'quibtrak*' | sort | tr '\n' ' ')
if [ "$left" = "/etc/systemd/system/quibtrak.service.d /etc/systemd/system/quibtrak.timer.d " ]; then
  ok "purged, only the sysop's drop-ins are left: $left"
else
  failed "purged, left: '$left'"
fi

echo "systemd-check: $failures failed; $(($(date +%s) - started)) s in all"
[ "$failures" -eq 0 ]
