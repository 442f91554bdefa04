#!/usr/bin/env bash
# The errorlog tool as a Unix filter, measured in one run beside the
# programs a script would otherwise use (hyperfine, medians):
#   1. describe over 1,000,000 codes into a pipe, and awk doing the same
#      table lookup and printing the same lines (checked byte for byte);
#   2. start-up: `errorlog describe 0x4030`, and /bin/true;
#   3. parse of two 1 GiB logs, each beside `grep -c .` on the same file,
#      both into a file (GNU grep stops at the first match when its output
#      is /dev/null): one written by eight threads of which about half the
#      bytes are interleaved dumps, one of message lines alone;
#   4. the resident memory of `parse --follow` while the file it follows
#      grows by many MiB, sampled from /proc;
#   5. the peak resident memory of parse over hostile files: one header of
#      DATA length 1000000, then lines of 64 KiB and, after every 250 of
#      them, the next dump line; lines of one byte; lines of control bytes,
#      six bytes each in JSON; and the dumps of 32 writers at once.
# 3 to 5 are left out, with a message, when the tool has no parse command
# or WORK_DIR lacks the room. The logs are made once and kept for the next
# run, by WRITER (bench/mixed_log_writer.cpp, which logs through the
# library).
#
#   bench/tool_speed.sh TOOL WRITER [WORK_DIR]
#
# WORK_DIR defaults to $ERRORLOG_BENCH_DIR/errorlog-tool-speed
# (ERRORLOG_BENCH_DIR defaults to /tmp) and needs about 3.5 GiB.
# TOOL_SPEED_LOG_MB (1024) and TOOL_SPEED_FOLLOW_MB (512) size the logs of 3
# and the growth of 4. Pin the run with taskset to keep other work off it.
# The exit status is 0 when everything measured ran, whether or not the
# goals are met.
set -euo pipefail

die() {
  echo "tool_speed: $*" >&2
  exit 2
}

(($# >= 2 && $# <= 3)) || die "usage: tool_speed.sh TOOL WRITER [WORK_DIR]"
tool=$(realpath "$1")
[[ -x $tool ]] || die "$1 is not an executable"
writer=$(realpath "$2")
[[ -x $writer ]] || die "$2 is not an executable"
work=${3:-${ERRORLOG_BENCH_DIR:-/tmp}/errorlog-tool-speed}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
log_mb=${TOOL_SPEED_LOG_MB:-1024}
follow_mb=${TOOL_SPEED_FOLLOW_MB:-512}
for program in hyperfine awk grep; do
  command -v "$program" >/dev/null || die "$program is needed (Debian: apt-get install $program)"
done
mkdir -p "$work"
cd "$work"
awk_path=$(readlink -f "$(command -v awk)")

# The median of a hyperfine CSV row, in seconds: column 4 of the row whose
# name (column 1) is $2.
median() {
  awk -F, -v name="$2" '$1 == name { print $4 }' "$1"
}

# "errorlog reference ratio goal verdict" rows for the summary.
summary=()
verdict() {  # name, errorlog seconds, reference seconds, unit scale, unit, limit
  local name=$1 ours=$2 theirs=$3 scale=$4 unit=$5 limit=$6
  summary+=("$(awk -v n="$name" -v a="$ours" -v b="$theirs" -v s="$scale" -v u="$unit" -v l="$limit" 'BEGIN {
    r = a / b
    printf "%-44s %10.3f %s %10.3f %s %7.2f   <= %.2f %s", n, a * s, u, b * s, u, r, l, (r <= l ? "met" : "NOT met")
  }')")
}

echo "tool: $tool ($("$tool" --version)); work dir: $work; awk: $awk_path"
echo "machine: $(nproc) CPUs for this run, $(uname -sr)"

# 1. describe over 1,000,000 codes, into a pipe.
"$tool" codes >status.tsv
"$tool" codes --sense >sense.tsv
awk -F'\t' -v count=1000000 -f "$here/tool_speed_codes.awk" status.tsv sense.tsv >codes.txt
"$tool" describe <codes.txt >describe.out
awk -F'\t' -f "$here/tool_speed_lookup.awk" status.tsv sense.tsv codes.txt >awk.out
cmp -s describe.out awk.out || die "awk's lookup and describe print different lines: diff $work/describe.out $work/awk.out"
echo
echo "== 1. describe over 1,000,000 codes into a pipe ($(wc -c <describe.out) bytes out), beside awk"
hyperfine --warmup 3 --runs 10 --export-csv describe.csv --export-markdown describe.md \
  -n describe "'$tool' describe <codes.txt | cat >/dev/null" \
  -n awk "awk -F'\t' -f '$here/tool_speed_lookup.awk' status.tsv sense.tsv codes.txt | cat >/dev/null"
verdict "describe, 1,000,000 codes into a pipe (awk)" "$(median describe.csv describe)" \
  "$(median describe.csv awk)" 1 "s " 1.0

# 2. Start-up.
echo
echo "== 2. start-up, beside /bin/true"
hyperfine -N --warmup 100 --runs 2000 --export-csv startup.csv --export-markdown startup.md \
  -n describe "'$tool' describe 0x4030" -n true /bin/true
verdict "start-up, describe 0x4030 (/bin/true)" "$(median startup.csv describe)" \
  "$(median startup.csv true)" 1000 ms 1.6

# 3. to 5. on logs written through the library by WRITER: a chunk of 16 MiB
# of each kind, copied over and over to the size asked for.
chunk_mb=16
make_chunk() {  # name, dumps|messages
  [[ -s $1.chunk ]] && return 0
  rm -f "$1.chunk.tmp"
  "$writer" "$1.chunk.tmp" "$chunk_mb" 8 "$2"
  mv "$1.chunk.tmp" "$1.chunk"
}

# NAME.log of about log_mb MiB, kept from an earlier run when it has the
# size asked for.
make_log() {
  local chunk_bytes copies log_bytes i
  chunk_bytes=$(stat -c %s "$1.chunk")
  copies=$((log_mb * 1048576 / chunk_bytes))
  ((copies > 0)) || copies=1
  log_bytes=$((copies * chunk_bytes))
  [[ -f $1.log && $(stat -c %s "$1.log") -eq $log_bytes ]] && return 0
  echo "writing a $((log_bytes / 1048576)) MiB log of $1: copies of $((chunk_bytes / 1048576)) MiB from the library"
  for ((i = 0; i < copies; i++)); do cat "$1.chunk"; done >"$1.log.tmp"
  mv "$1.log.tmp" "$1.log"
}

# hostile.log: one header that never ends, 64 KiB lines, and its dump
# lines one after every 250 of them, about 650 MiB.
make_hostile() {
  [[ -s hostile.log ]] && return 0
  python3 - <<'PY'
import sys
line = b"x" * 65535 + b"\n"
with open("hostile.log.tmp", "wb") as out:
    out.write(b"12/24/2026 10:00:00 [bench:1:1] page (DATA length 1000000)\n")
    for dump in range(40):
        out.write(line * 250)
        first = dump * 16
        out.write(b"%04x-%04x:" % (first, first + 15) + b" 00" * 16 + b"\n")
PY
  mv hostile.log.tmp hostile.log
}

# Lines whose objects are many times their size: one byte a line, and
# control bytes escaped six to one; and 32 writers dumping at once.
make_expanding() {
  [[ -s bytes.log && -s escaped.log ]] || python3 - <<'PY'
with open("bytes.log.tmp", "wb") as out:
    out.write(b"x\n" * 50_000_000)
line = b"12/24/2026 10:00:00 [bench:1:1] " + b"\x01" * 200 + b"\n"
with open("escaped.log.tmp", "wb") as out:
    out.write(line * (200_000_000 // len(line)))
PY
  [[ -s bytes.log ]] || mv bytes.log.tmp bytes.log
  [[ -s escaped.log ]] || mv escaped.log.tmp escaped.log
  rm -f bytes.log.tmp escaped.log.tmp
  if [[ ! -s crowded.log ]]; then
    rm -f crowded.log.tmp
    "$writer" crowded.log.tmp 32 32 dumps
    mv crowded.log.tmp crowded.log
  fi
}

# Whether the work dir has the room for the logs and the follow run.
room_for_logs() {
  local need_mb have_mb name
  need_mb=$((follow_mb + 64 + 2 * chunk_mb + 1050))
  for name in dumps messages; do
    [[ -f $name.log ]] || need_mb=$((need_mb + log_mb))
  done
  have_mb=$(($(df -Pk . | awk 'NR == 2 { print $4 }') / 1024))
  if ((have_mb < need_mb)); then
    echo "$work has $have_mb MiB free, the logs and the follow run need $need_mb MiB"
    return 1
  fi
}

echo
if ! "$tool" help parse >/dev/null 2>&1; then
  echo "== 3. to 5. left out: this tool has no parse command"
elif ! room_for_logs; then
  echo "== 3. to 5. left out"
else
  make_chunk dumps dumps
  make_chunk messages messages
  make_log dumps
  make_log messages
  make_hostile
  make_expanding

  # 3. parse of the whole logs, into a file as grep's count is.
  for name in dumps messages; do
    echo
    echo "== 3. parse of a $(($(stat -c %s $name.log) / 1048576)) MiB log of $name ($(wc -l <$name.log) lines), beside grep -c ."
    # The write of parse's objects alone, by cat, says how much of parse's
    # time the file system takes for output grep does not make: on a
    # machine whose page cache is slow to fill it is most of it.
    # Each run writes a new file: truncating the last run's gigabytes is
    # the shell's work, not the program's.
    "$tool" parse $name.log >objects.out
    hyperfine --warmup 1 --runs 5 --prepare "rm -f parse.out grep.out written.out" \
      --export-csv "parse-$name.csv" --export-markdown "parse-$name.md" \
      -n parse "'$tool' parse $name.log >parse.out" -n grep "grep -c . $name.log >grep.out" \
      -n write "cat objects.out >written.out"
    verdict "parse, $(($(stat -c %s $name.log) / 1048576)) MiB of $name (grep -c .)" \
      "$(median "parse-$name.csv" parse)" "$(median "parse-$name.csv" grep)" 1 "s " 3.5
    summary+=("$(awk -v n="  writing its $(($(stat -c %s objects.out) / 1048576)) MiB of output alone (cat)" \
      -v a="$(median "parse-$name.csv" write)" -v b="$(median "parse-$name.csv" grep)" \
      'BEGIN { printf "%-44s %10.3f s  %10.3f s  %7.2f   (no goal)", n, a, b, a / b }')")
    rm -f written.out objects.out
  done
  rm -f parse.out grep.out

  # 4. parse --follow while its file grows.
  echo
  echo "== 4. resident memory of parse --follow while its file grows by about $follow_mb MiB"
  head -c 1048576 dumps.chunk >grow.log
  "$tool" parse --follow grow.log >/dev/null &
  follower=$!
  trap 'kill "$follower" 2>/dev/null || true' EXIT
  rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$follower/status"; }
  steps=$((follow_mb / chunk_mb))
  ((steps > 0)) || steps=1
  samples=()
  printf '%8s %10s %12s\n' "fed MiB" "VmRSS kB" "read MiB"
  for ((step = 1; step <= steps; step++)); do
    cat dumps.chunk >>grow.log
    sleep 0.3
    kill -0 "$follower" 2>/dev/null || die "parse --follow ended while its file grew"
    sample=$(rss)
    samples+=("$sample")
    printf '%8d %10d %12d\n' $(($(stat -c %s grow.log) / 1048576)) "$sample" \
      $(($(awk '/^rchar:/ { print $2 }' "/proc/$follower/io") / 1048576))
  done
  kill "$follower"
  wait "$follower" 2>/dev/null || true
  trap - EXIT
  # Flat: the largest sample at most 1.2 times the smallest.
  summary+=("$(printf '%s\n' "${samples[@]}" | awk -v mb=$(($(stat -c %s grow.log) / 1048576)) '
    NR == 1 || $1 < low { low = $1 }
    NR == 1 || $1 > high { high = $1 }
    END { r = high / low; printf "%-44s %10d kB %10d kB %7.2f   <= 1.20 %s", "parse --follow, max and min VmRSS over " mb " MiB", high, low, r, (r <= 1.2 ? "met" : "NOT met") }')")
  rm -f grow.log

  # 5. The peak memory of parse over the hostile files.
  echo
  echo "== 5. peak resident memory of parse over hostile files"
  for hostile in "hostile.log:a header that never ends" "bytes.log:lines of one byte" \
    "escaped.log:lines of control bytes" "crowded.log:32 writers dumping at once"; do
    name=${hostile%%:*}
    what="${hostile#*:}, $(($(stat -c %s "$name") / 1048576)) MiB"
    peak=$(/usr/bin/env time -f %M "$tool" parse "$name" 2>&1 >/dev/null | tail -n 1)
    echo "$what: peak VmHWM $peak kB"
    summary+=("$(awk -v n="parse, $what" -v p="$peak" 'BEGIN { printf "%-44s %10d kB %13s %7s   <= 65536 kB %s", n, p, "", "", (p <= 65536 ? "met" : "NOT met") }')")
  done
fi

echo
printf '%-44s %13s %13s %7s   %s\n' "goal (reference)" errorlog reference ratio goal
printf '%s\n' "${summary[@]}"
