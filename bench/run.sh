#!/usr/bin/env bash
# bench/run.sh BUILD_DIR: the benchmark "cost independent of the caller log's
# size, measured against the floor and against tail". BUILD_DIR is a build
# with QUIBTRAK_BENCH=ON (`make bench` configures, builds and runs it).
# Writes bench installations under BUILD_DIR/bench-data (about 1.2 GB),
# measures quibtrak beside the floor (bench/floor.c: only the same reads and
# writes) and beside tail on caller logs of 10^3 to 6x10^6 records and on
# 255 nodes, and (with
# bench/display-dir.sh) beside display directories of up to 10,000 files and
# 50,000 planted names, prints the results
# as Markdown and writes them to BUILD_DIR/bench-results.md, then deletes the
# bench data (KEEP_BENCH_DATA=1 keeps it).
#
# Wall time is taken in pairs, quibtrak strictly alternating with the tail
# (or cat) it is compared with, once with a sync before every run and once
# without; every command writes only its own output files and all run with
# the same environment, without LANG, LANGUAGE or any LC_ variable.
#
# Settings (environment): RUNS timed rounds (21), WARMUP untimed rounds (3),
# RSS_RUNS runs whose median max RSS is shown (15), BENCH_DATA_DIR where the
# installations go (BUILD_DIR/bench-data; its names must stay short, see
# bench_make_log).
#
# Not a test: nothing here fails on a timing. The exit status is not 0 only
# when something could not be built, written or run.
set -euo pipefail

if [ "$#" -ne 1 ]; then
  echo "usage: bench/run.sh BUILD_DIR" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd)
# No command measured here loads a locale: tail at its fastest.
for variable in $(compgen -e); do
  case $variable in LANG | LANGUAGE | LC_*) unset "$variable" ;; esac
done
RUNS=${RUNS:-21}
WARMUP=${WARMUP:-3}
RSS_RUNS=${RSS_RUNS:-15}
DATA=${BENCH_DATA_DIR:-$BUILD/bench-data}
RESULTS=$BUILD/bench-results.md
WORK=$BUILD/bench-work         # command lists, callgrind outputs, raw numbers

QUIBTRAK=$BUILD/src/run/quibtrak
SHARED=$BUILD/bench/quibtrak_shared_runtime
MAKE_LOG=$BUILD/bench/bench_make_log
TIMER=$BUILD/bench/bench_timer
FORMATTERS=$BUILD/bench/formatters_bench
FLOOR=$BUILD/bench/quibtrak_floor
TAIL=$(type -P tail)
CAT=$(type -P cat)
TRUE=$(type -P true)
TIME=/usr/bin/time

# The caller-log sizes: label and records. 6x10^6 records are 1.02 GB.
SIZES=(1e3:1000 1e5:100000 1e6:1000000 6e6:6000000)
# Records the 255-node installation's log holds.
NODES_RECORDS=1000
# Bytes of 10 and of 32767 caller records.
SMALL_BYTES=$((10 * 170))
LARGE_BYTES=$((32767 * 170))

# --- checks ---------------------------------------------------------------
for program in "$QUIBTRAK" "$SHARED" "$MAKE_LOG" "$TIMER" "$FORMATTERS" "$FLOOR"; do
  if [ ! -x "$program" ]; then
    echo "run.sh: $program is missing; build with" >&2
    echo "  cmake -S . -B $BUILD -DCMAKE_BUILD_TYPE=Release -DQUIBTRAK_BENCH=ON" >&2
    echo "  cmake --build $BUILD -j --target bench_programs" >&2
    exit 1
  fi
done
if [ ! -x "$TIME" ]; then
  echo "run.sh: $TIME is missing: apt-get install time" >&2
  exit 1
fi
if ! command -v valgrind > /dev/null; then
  echo "run.sh: valgrind is missing: apt-get install valgrind" >&2
  exit 1
fi
case "$DATA$BUILD" in
  *[[:space:]]*) echo "run.sh: paths with white space are not supported" >&2; exit 1 ;;
esac
mkdir -p "$DATA" "$WORK"
needed_kb=$((1300 * 1024))
available_kb=$(df -Pk "$DATA" | awk 'NR == 2 { print $4 }')
if [ "$available_kb" -lt "$needed_kb" ]; then
  echo "run.sh: $DATA has $((available_kb / 1024)) MiB free, needs 1300 MiB" >&2
  exit 1
fi

# Deletes the installations this run writes (and DATA when that leaves it
# empty), unless KEEP_BENCH_DATA=1.
cleanup() {
  if [ "${KEEP_BENCH_DATA:-0}" = 1 ]; then return; fi
  for entry in "${SIZES[@]}" nodes255:0; do rm -rf "${DATA:?}/${entry%%:*}"; done
  rmdir "$DATA" 2> /dev/null || true
}
trap cleanup EXIT

# --- installations ----------------------------------------------------------
echo "Writing the bench installations under $DATA ..." >&2
for entry in "${SIZES[@]}"; do
  label=${entry%%:*}
  records=${entry#*:}
  "$MAKE_LOG" "$DATA/$label" 1 "$records"
done
"$MAKE_LOG" "$DATA/nodes255" 255 "$NODES_RECORDS"

# Keeps every log in the page cache: caches are not dropped (that needs root,
# and would not reach a VM host's cache), so every command is measured on
# warm files alike.
for entry in "${SIZES[@]}" nodes255:0; do
  "$CAT" "$DATA/${entry%%:*}/DATA/"* > /dev/null
done
# The 1.2 GB just written goes to disk now, not while the first commands
# are timed.
sync

# --- wall time ----------------------------------------------------------------
# Commands, one per line: KEY, directory, standard output, command words.
COMMANDS=$WORK/wall.tsv
: > "$COMMANDS"
add() {  # add KEY DIR STDOUT WORDS...
  local key=$1 dir=$2 out=$3
  shift 3
  printf '%s\t%s\t%s\t%s\n' "$key" "$dir" "$out" "$*" >> "$COMMANDS"
}
# Each command writes its own output file, so that none truncates another's
# (truncating a 5 MB file costs more than writing 1700 bytes): quibtrak runs
# in a directory of its own per variant and count (quibtrak.pcb goes to the
# current directory, quibtrak.hdr is read from there), tail writes t<N>.out.
# Every command of an installation gets the same SYSTEM, tail and cat too.
for entry in "${SIZES[@]}" nodes255:0; do
  dir=$DATA/${entry%%:*}
  for run in q10 d10 q32767 d32767 f10 f32767; do
    mkdir -p "$dir/$run"
    cp "$dir/quibtrak.hdr" "$dir/$run/"
  done
done
# The floor writes a report as long as quibtrak's own for the same run.
report_bytes() {  # report_bytes DIR COUNT: runs quibtrak 1 COUNT in DIR/qCOUNT once
  (cd "$1/q$2" && SYSTEM=$1/ "$QUIBTRAK" 1 "$2" > /dev/null && stat -c %s quibtrak.pcb)
}
for entry in "${SIZES[@]}"; do
  label=${entry%%:*}
  dir=$DATA/$label
  add "$label.q10" "$dir/q10" /dev/null "SYSTEM=$dir/" "$QUIBTRAK" 1 10
  add "$label.d10" "$dir/d10" /dev/null "SYSTEM=$dir/" "$SHARED" 1 10
  add "$label.t10" "$dir" "$dir/t10.out" "SYSTEM=$dir/" "$TAIL" -c "$SMALL_BYTES" DATA/lastcall.dat
  add "$label.f10" "$dir/f10" /dev/null "SYSTEM=$dir/" "$FLOOR" 1 10 "$(report_bytes "$dir" 10)"
  add "$label.f32767" "$dir/f32767" /dev/null "SYSTEM=$dir/" "$FLOOR" 1 32767 \
    "$(report_bytes "$dir" 32767)"
  add "$label.q32767" "$dir/q32767" /dev/null "SYSTEM=$dir/" "$QUIBTRAK" 1 32767
  add "$label.d32767" "$dir/d32767" /dev/null "SYSTEM=$dir/" "$SHARED" 1 32767
  add "$label.t32767" "$dir" "$dir/t32767.out" "SYSTEM=$dir/" "$TAIL" -c "$LARGE_BYTES" DATA/lastcall.dat
done
dir=$DATA/nodes255
stats_files=()
for n in $(seq 1 255); do stats_files+=("DATA/bbs$n.dat"); done
add nodes.q10 "$dir/q10" /dev/null "SYSTEM=$dir/" "$QUIBTRAK" 1 10
add nodes.d10 "$dir/d10" /dev/null "SYSTEM=$dir/" "$SHARED" 1 10
add nodes.cat "$dir" "$dir/cat.out" "SYSTEM=$dir/" "$CAT" "${stats_files[@]}"
add nodes.f10 "$dir/f10" /dev/null "SYSTEM=$dir/" "$FLOOR" 1 10 "$(report_bytes "$dir" 10)"
add floor.true "$DATA" /dev/null "SYSTEM=$DATA/" "$TRUE"

# Times the commands KEY... strictly alternating, with a sync before each
# run and then without, appending to wall.sync.out and wall.nosync.out;
# with PAUSE=1 also without sync but with a 50 ms pause before each run
# (wall.pause.out), which shows what the write-back the command before left
# in flight costs.
timed() {  # timed KEY...
  local key
  : > "$WORK/pair.tsv"
  for key in "$@"; do
    awk -F '\t' -v key="$key" '$1 == key' "$COMMANDS" >> "$WORK/pair.tsv"
  done
  "$TIMER" --alternate "$RUNS" "$WARMUP" "$WORK/pair.tsv" >> "$WORK/wall.sync.out"
  "$TIMER" --alternate --no-sync "$RUNS" "$WARMUP" "$WORK/pair.tsv" >> "$WORK/wall.nosync.out"
  if [ "${PAUSE:-0}" = 1 ]; then
    "$TIMER" --alternate --no-sync --pause 50 "$RUNS" "$WARMUP" "$WORK/pair.tsv" \
      >> "$WORK/wall.pause.out"
  fi
}
echo "Timing $(wc -l < "$COMMANDS") commands in pairs, $RUNS rounds after $WARMUP, with and without sync ..." >&2
: > "$WORK/wall.sync.out"
: > "$WORK/wall.nosync.out"
: > "$WORK/wall.pause.out"
for entry in "${SIZES[@]}"; do
  label=${entry%%:*}
  timed "$label.q10" "$label.f10"
  timed "$label.q10" "$label.t10"
  timed "$label.d10" "$label.t10"
  timed "$label.q32767" "$label.f32767"
  PAUSE=1 timed "$label.q32767" "$label.t32767"
  timed "$label.d32767" "$label.t32767"
done
timed nodes.q10 nodes.f10
timed nodes.q10 nodes.cat
timed nodes.d10 nodes.cat
timed floor.true

# --- instructions -------------------------------------------------------------
# Total Ir of a command under callgrind (user-space instructions of the whole
# process, dynamic loading included).
instructions() {  # instructions KEY DIR WORDS...
  local key=$1 dir=$2
  shift 2
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$WORK/$key.callgrind" \
     "$@" > /dev/null 2> "$WORK/$key.valgrind")
  printf '%s\t%s\n' "$key" "$(awk '/^totals:/ { print $2 }' "$WORK/$key.callgrind")" \
    >> "$WORK/ir.out"
}
echo "Counting instructions with callgrind ..." >&2
: > "$WORK/ir.out"
for entry in "${SIZES[@]}"; do
  label=${entry%%:*}
  dir=$DATA/$label
  SYSTEM=$dir/ instructions "$label.q10" "$dir/q10" "$QUIBTRAK" 1 10
  SYSTEM=$dir/ instructions "$label.d10" "$dir/d10" "$SHARED" 1 10
  SYSTEM=$dir/ instructions "$label.t10" "$dir" "$TAIL" -c "$SMALL_BYTES" DATA/lastcall.dat
  SYSTEM=$dir/ instructions "$label.f10" "$dir/f10" $(awk -F '\t' -v k="$label.f10" '$1 == k { print $4 }' "$COMMANDS" | cut -d' ' -f2-)
  SYSTEM=$dir/ instructions "$label.f32767" "$dir/f32767" $(awk -F '\t' -v k="$label.f32767" '$1 == k { print $4 }' "$COMMANDS" | cut -d' ' -f2-)
  SYSTEM=$dir/ instructions "$label.q32767" "$dir/q32767" "$QUIBTRAK" 1 32767
  SYSTEM=$dir/ instructions "$label.d32767" "$dir/d32767" "$SHARED" 1 32767
  SYSTEM=$dir/ instructions "$label.t32767" "$dir" "$TAIL" -c "$LARGE_BYTES" DATA/lastcall.dat
done
dir=$DATA/nodes255
SYSTEM=$dir/ instructions nodes.q10 "$dir/q10" "$QUIBTRAK" 1 10
SYSTEM=$dir/ instructions nodes.d10 "$dir/d10" "$SHARED" 1 10
SYSTEM=$dir/ instructions nodes.f10 "$dir/f10" $(awk -F '\t' '$1 == "nodes.f10" { print $4 }' "$COMMANDS" | cut -d' ' -f2-)
instructions nodes.cat "$dir" "$CAT" "${stats_files[@]}"

# --- peak memory --------------------------------------------------------------
# The maximum resident set size in KiB over RSS_RUNS runs: median, min, max.
# It varies by some 100 KiB from run to run (how many pages of the shared
# libraries happen to be mapped), whatever the command reads.
peak_rss() {  # peak_rss KEY DIR STDOUT WORDS...
  local key=$1 dir=$2 out=$3
  shift 3
  local values=()
  for _ in $(seq 1 "$RSS_RUNS"); do
    (cd "$dir" && "$TIME" -f %M -o "$WORK/rss.one" "$@" > "$out")
    values+=("$(tail -n 1 "$WORK/rss.one")")
  done
  printf '%s\t%s\n' "$key" \
    "$(printf '%s\n' "${values[@]}" | sort -n |
       awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] "\t" v[1] "\t" v[NR] }')" \
    >> "$WORK/rss.out"
}
echo "Measuring peak memory ..." >&2
: > "$WORK/rss.out"
for entry in "${SIZES[@]}"; do
  label=${entry%%:*}
  dir=$DATA/$label
  SYSTEM=$dir/ peak_rss "$label.q10" "$dir/q10" /dev/null "$QUIBTRAK" 1 10
  SYSTEM=$dir/ peak_rss "$label.d10" "$dir/d10" /dev/null "$SHARED" 1 10
  peak_rss "$label.t10" "$dir" "$dir/t10.out" "$TAIL" -c "$SMALL_BYTES" DATA/lastcall.dat
  SYSTEM=$dir/ peak_rss "$label.f10" "$dir/f10" /dev/null $(awk -F '\t' -v k="$label.f10" '$1 == k { print $4 }' "$COMMANDS" | cut -d' ' -f2-)
  SYSTEM=$dir/ peak_rss "$label.f32767" "$dir/f32767" /dev/null $(awk -F '\t' -v k="$label.f32767" '$1 == k { print $4 }' "$COMMANDS" | cut -d' ' -f2-)
  SYSTEM=$dir/ peak_rss "$label.q32767" "$dir/q32767" /dev/null "$QUIBTRAK" 1 32767
  SYSTEM=$dir/ peak_rss "$label.d32767" "$dir/d32767" /dev/null "$SHARED" 1 32767
  peak_rss "$label.t32767" "$dir" "$dir/t32767.out" "$TAIL" -c "$LARGE_BYTES" DATA/lastcall.dat
done
dir=$DATA/nodes255
SYSTEM=$dir/ peak_rss nodes.q10 "$dir/q10" /dev/null "$QUIBTRAK" 1 10
SYSTEM=$dir/ peak_rss nodes.d10 "$dir/d10" /dev/null "$SHARED" 1 10
SYSTEM=$dir/ peak_rss nodes.f10 "$dir/f10" /dev/null $(awk -F '\t' '$1 == "nodes.f10" { print $4 }' "$COMMANDS" | cut -d' ' -f2-)
peak_rss nodes.cat "$dir" "$dir/cat.out" "$CAT" "${stats_files[@]}"

# --- formatters -----------------------------------------------------------------
echo "Running formatters_bench ..." >&2
"$FORMATTERS" --benchmark_min_time=0.2 --benchmark_format=csv \
  > "$WORK/formatters.csv" 2> /dev/null

# --- report ---------------------------------------------------------------------
cxx=$(awk -F= '/^CMAKE_CXX_COMPILER:/ { print $2 }' "$BUILD/CMakeCache.txt")
build_type=$(awk -F= '/^CMAKE_BUILD_TYPE:/ { print $2 }' "$BUILD/CMakeCache.txt")
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
ram=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
if ! ldd "$QUIBTRAK" > /dev/null 2>&1; then
  linkage="linked statically (-static): no dynamic loader at start"
elif ldd "$QUIBTRAK" | grep -q libstdc++; then
  linkage="libstdc++ and libgcc shared"
else
  linkage="libstdc++ and libgcc linked in statically (-static-libstdc++ -static-libgcc)"
fi

awk -v runs="$RUNS" -v warmup="$WARMUP" -v rss_runs="$RSS_RUNS" \
    -v cpu="$cpu" -v cores="$(nproc)" -v ram="$ram" -v kernel="$(uname -sr)" \
    -v compiler="$("$cxx" --version | head -n 1)" -v build_type="$build_type" \
    -v when="$(date -u '+%Y-%m-%d %H:%M UTC')" -v linkage="$linkage" \
    -v small="$SMALL_BYTES" -v large="$LARGE_BYTES" \
    -v sizes="${SIZES[*]}" -v nodes_records="$NODES_RECORDS" '
  # Timer lines: KEY median min max q1 q3 faults kib, or "ratio" A/B median
  # min max q1 q3. A command timed in two pairs keeps its first pair.
  FILENAME ~ /wall[.](sync|nosync|pause)[.]out$/ {
    m = (FILENAME ~ /nosync/) ? "n" : (FILENAME ~ /pause/) ? "p" : "s"
    if ($1 == "ratio") {
      rmed[m, $2] = $3; rmn[m, $2] = $4; rmx[m, $2] = $5; rq1[m, $2] = $6; rq3[m, $2] = $7
    } else if (!((m, $1) in wall)) {
      wall[m, $1] = $2 / 1000; wq1[m, $1] = $5 / 1000; wq3[m, $1] = $6 / 1000
      wmn[m, $1] = $3 / 1000; wmx[m, $1] = $4 / 1000; flt[m, $1] = $7
    }
    next
  }
  FILENAME ~ /ir.out$/ { ir[$1] = $2; next }
  FILENAME ~ /rss.out$/ { rss[$1] = $2; rlo[$1] = $3; rhi[$1] = $4; next }
  FILENAME ~ /formatters.csv$/ {
    if ($0 ~ /^name,/ || $0 !~ /^"/) next
    split($0, f, ",")
    gsub(/"/, "", f[1])
    fname[++nf] = f[1]; fcpu[nf] = f[4]; funit[nf] = f[5]; fitems[nf] = f[7]
    next
  }
  function group(n,   s, r) {  # n with thousands separators
    s = sprintf("%d", n); r = ""
    while (length(s) > 3) { r = "," substr(s, length(s) - 2) r; s = substr(s, 1, length(s) - 3) }
    return s r
  }
  function ratio(m, a, b,   k) {  # "0.52× (0.40–0.71)" of a over b, or ""
    k = a "/" b
    if (!((m, k) in rmed)) return ""
    return sprintf("%.2f× (%.2f–%.2f)", rmed[m, k], rmn[m, k], rmx[m, k])
  }
  function row(size, what, key, floor, tail) {
    printf "| %s | %s | %.2f (%.2f–%.2f) | %s | %s | %.2f (%.2f–%.2f) | %s | %s | %s | %s | %s |\n", size, what,
      wall["s", key], wq1["s", key], wq3["s", key], (floor == "" ? "" : ratio("s", key, floor)),
      (tail == "" ? "" : ratio("s", key, tail)),
      wall["n", key], wq1["n", key], wq3["n", key], (floor == "" ? "" : ratio("n", key, floor)),
      (tail == "" ? "" : ratio("n", key, tail)),
      group(ir[key]), group(flt["s", key]), group(rss[key])
  }
  function verdict(ok) { return ok ? "**met**" : "**not met**" }
  END {
    n = split(sizes, entries, " ")
    for (i = 1; i <= n; i++) {
      split(entries[i], p, ":"); label[i] = p[1]; records[i] = p[2]
    }
    print "# QuibTrak benchmark results"
    print ""
    printf "Written by bench/run.sh on %s.\n\n", when
    printf "- CPU: %s, %s cores; RAM %s; %s\n", cpu, cores, ram, kernel
    printf "- Compiler: %s; build type %s\n", compiler, build_type
    printf "- Wall time: each quibtrak command strictly alternating with the command it is compared with (A B A B …), %d timed rounds after %d warm-up rounds; once with the file systems synced (untimed) before every run, once without. Median in ms with the quartiles beside it; \"vs\" is the median of the per-round ratios, with their min–max. Every command writes only its own output files; all run with the same environment, SYSTEM included, and without LANG, LANGUAGE or LC_ variables. Files stay warm in the page cache (caches are not dropped).\n", runs, warmup
    printf "- Instructions: total Ir under `valgrind --tool=callgrind` (user space, dynamic loading included).\n"
    printf "- Minor faults: median ru_minflt of the timed runs (with sync), from wait4.\n"
    printf "- Peak memory: max RSS from `/usr/bin/time -f %%M`, median of %d runs.\n", rss_runs
    printf "- `quibtrak` as built: %s. \"shared runtime\": the same program linked dynamically with the shared C library, libstdc++ and libgcc (bench target quibtrak_shared_runtime), for the start-up cost of the dynamic loader.\n", linkage
    printf "- Process start floor (`/bin/true` under the same timer): %.2f ms with sync, %.2f ms without.\n\n", wall["s", "floor.true"], wall["n", "floor.true"]
    print "\"vs floor\": against bench/floor.c (quibtrak_floor), a static C program that makes only the same reads and writes, of the same sizes, and formats nothing; \"vs tail\": against tail -c of the records bytes into a file. Both from the pair of that command alone (one paired run each).\n"
    print "| log records | command | with sync: ms | vs floor | vs tail | no sync: ms | vs floor | vs tail | Ir | minor faults | max RSS KiB |"
    print "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    for (i = 1; i <= n; i++) {
      l = label[i]; size = group(records[i])
      row(size, "`quibtrak 1 10`", l ".q10", l ".f10", l ".t10")
      row(size, "`quibtrak 1 10` shared runtime", l ".d10", "", l ".t10")
      row(size, "floor `1 10`", l ".f10", "", "")
      row(size, "`tail -c " small " lastcall.dat > file`", l ".t10", "", "")
      row(size, "`quibtrak 1 32767`", l ".q32767", l ".f32767", l ".t32767")
      row(size, "`quibtrak 1 32767` shared runtime", l ".d32767", "", l ".t32767")
      row(size, "floor `1 32767`", l ".f32767", "", "")
      row(size, "`tail -c " large " lastcall.dat > file`", l ".t32767", "", "")
    }
    print ""
    printf "255 nodes (NodeCount 255, 255 statistics files, a log of %s records; \"vs tail\" is against cat of the statistics files):\n\n", group(nodes_records)
    print "| log records | command | with sync: ms | vs floor | vs cat | no sync: ms | vs floor | vs cat | Ir | minor faults | max RSS KiB |"
    print "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    row(group(nodes_records), "`quibtrak 1 10`", "nodes.q10", "nodes.f10", "nodes.cat")
    row(group(nodes_records), "`quibtrak 1 10` shared runtime", "nodes.d10", "", "nodes.cat")
    row(group(nodes_records), "floor `1 10`", "nodes.f10", "", "")
    row(group(nodes_records), "`cat bbs1.dat … bbs255.dat > file`", "nodes.cat", "", "")
    print ""

    # The goals, judged on these numbers: the 32767-caller figures on the
    # logs that hold more than 32767 records, the worst of them.
    irmin = irmax = ir[label[1] ".q10"]
    per_row = 0; faults = 0; r32max = 0; w32 = 0; w10 = 0; rowlist = ""; w32list = ""; w10list = ""; tlist = ""
    for (i = 1; i <= n; i++) {
      l = label[i]
      v = ir[l ".q10"]; if (v < irmin) irmin = v; if (v > irmax) irmax = v
      for (mi = 1; mi <= 2; mi++) {
        m = (mi == 1) ? "s" : "n"
        v = rmed[m, l ".q10/" l ".f10"] + 0; if (v > w10) w10 = v
        w10list = w10list sprintf("%s%.2f×", (w10list == "" ? "" : ", "), v)
      }
      if (records[i] <= 32767) continue
      v = (ir[l ".q32767"] - ir[l ".q10"]) / 32757; if (v > per_row) per_row = v
      rowlist = rowlist sprintf("%s%.1f", (rowlist == "" ? "" : ", "), v)
      v = flt["s", l ".q32767"] + 0; if (v > faults) faults = v
      v = flt["n", l ".q32767"] + 0; if (v > faults) faults = v
      v = rss[l ".q32767"] + 0; if (v > r32max) r32max = v
      tlist = tlist sprintf("%s%s %s", (tlist == "" ? "" : "; "), group(records[i]), ratio("s", l ".q32767", l ".t32767"))
      for (mi = 1; mi <= 2; mi++) {
        m = (mi == 1) ? "s" : "n"
        v = rmed[m, l ".q32767/" l ".f32767"] + 0; if (v > w32) w32 = v
        w32list = w32list sprintf("%s%s %s", (w32list == "" ? "" : "; "), group(records[i]) (m == "s" ? " synced" : " not synced"), ratio(m, l ".q32767", l ".f32767"))
      }
    }
    spread = (irmax - irmin) / irmin * 100
    print "Goals (32767-caller figures on the logs of more than 32767 records):"
    print ""
    printf "1. Instructions per caller row, (Ir of `quibtrak 1 32767` − Ir of `quibtrak 1 10`) / 32757, at most 150: %s: %s\n", rowlist, verdict(per_row <= 150)
    printf "2. Minor page faults of `quibtrak 1 32767` at most 80: at most %s: %s\n", group(faults), verdict(faults <= 80)
    printf "3. Wall time of `quibtrak 1 32767` at most 1.6× of the floor (median per-round ratio, min–max): %s: %s\n", w32list, verdict(w32 <= 1.6)
    printf "   (against `tail -c %s`, synced: %s)\n", large, tlist
    printf "   and of `quibtrak 1 10` at most 1.15× of the floor, synced and not, over all sizes: %s: %s\n", w10list, verdict(w10 <= 1.15)
    printf "4. Ir of `quibtrak 1 10` equal within 1%% over the four sizes: spread %.3f%% (%s to %s): %s\n", spread, group(irmin), group(irmax), verdict(spread <= 1)
    printf "   and peak memory of `quibtrak 1 32767` below 5.5 MiB (5,632 KiB): at most %s KiB: %s\n", group(r32max), verdict(r32max < 5632)
    print ""
    print "Formatters (Google Benchmark, `formatters_bench`, CPU time per call):"
    print ""
    print "| benchmark | time | calls/s |"
    print "|---|---:|---:|"
    for (i = 1; i <= nf; i++) {
      printf "| %s | %.1f %s | %s |\n", fname[i], fcpu[i], funit[i], (fitems[i] == "" ? "" : sprintf("%.3g", fitems[i]))
    }
  }
' "$WORK/wall.sync.out" "$WORK/wall.nosync.out" "$WORK/wall.pause.out" "$WORK/ir.out" "$WORK/rss.out" "$WORK/formatters.csv" > "$RESULTS"

# The run's cost beside display directories of many files (bench/display-dir.sh).
echo "Counting instructions beside full display directories ..." >&2
{ echo ""; "$(dirname "$0")/display-dir.sh" "$BUILD" "$WORK"; } >> "$RESULTS"

cat "$RESULTS"
echo "" >&2
echo "Written to $RESULTS" >&2
