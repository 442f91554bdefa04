#!/usr/bin/env bash
# The errorlog tool as a Unix filter, measured in one run beside the
# programs a script would otherwise use (hyperfine, medians):
#   1. describe over 1,000,000 codes into a pipe, and awk doing the same
#      table lookup and printing the same lines (checked byte for byte);
#   2. start-up: `errorlog describe 0x4030`, and /bin/true;
#   3. parse of a 1 GiB log, and `grep -c .` on the same file;
#   4. the resident memory of `parse --follow` while the file it follows
#      grows by many MiB, sampled from /proc.
# 3 and 4 are left out, with a message, when the tool has no parse command
# or WORK_DIR lacks the room. The log is made once and kept for the next run.
#
#   bench/tool_speed.sh TOOL [WORK_DIR]
#
# WORK_DIR defaults to $ERRORLOG_BENCH_DIR/errorlog-tool-speed
# (ERRORLOG_BENCH_DIR defaults to /tmp) and needs about 1.3 GiB.
# TOOL_SPEED_LOG_MB (1024) and TOOL_SPEED_FOLLOW_MB (512) size the log of 3
# and the growth of 4. Pin the run with taskset to keep other work off it.
# The exit status is 0 when everything measured ran, whether or not the
# goals are met.
set -euo pipefail

die() {
  echo "tool_speed: $*" >&2
  exit 2
}

(($# >= 1 && $# <= 2)) || die "usage: tool_speed.sh TOOL [WORK_DIR]"
tool=$(realpath "$1")
[[ -x $tool ]] || die "$1 is not an executable"
work=${2:-${ERRORLOG_BENCH_DIR:-/tmp}/errorlog-tool-speed}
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

# 3. and 4. on a log written by the tool itself: a few hundred runs of
# `errorlog log` (every run starts with "Error Log started"), a mix of
# informational lines, errors with codes from the describe mix, system
# errors and hex dumps, copied over and over to the size asked for.
make_seed_log() {
  local modules=(backup ctl monitor rebuild events config) some_codes i module
  mapfile -t some_codes < <(head -n 400 codes.txt)
  rm -f seed.log.tmp
  for ((i = 0; i < 400; i++)); do
    module=${modules[i % ${#modules[@]}]}
    case $((i * 7 % 10)) in
      0 | 1 | 2 | 3) "$tool" log --file seed.log.tmp --module "$module" info "poll $i: 8 drives online, cache on" ;;
      4 | 5 | 6) "$tool" log --file seed.log.tmp --module "$module" err "${some_codes[i]}" "command $i to LD $((i % 16)) failed" ;;
      7 | 8) "$tool" log --file seed.log.tmp --module "$module" syserr $((i % 40 + 1)) "cannot open /dev/ctl$((i % 4))" ;;
      9) head -c $((16 + i % 240)) codes.txt | "$tool" log --file seed.log.tmp --module "$module" data - "inquiry page $i" ;;
    esac
  done
  mv seed.log.tmp seed.log
  # One MiB of whole copies of the seed, the unit the log is made of.
  : >chunk.log.tmp
  while (($(stat -c %s chunk.log.tmp) < 1048576)); do cat seed.log >>chunk.log.tmp; done
  mv chunk.log.tmp chunk.log
}

# big.log of about log_mb MiB, kept from an earlier run when it has the
# size asked for; false, with a message, when the work dir lacks the room
# for it and for the follow run.
prepare_log() {
  [[ -s seed.log && -s chunk.log ]] || make_seed_log
  local chunk_bytes copies log_bytes need_mb have_mb i
  chunk_bytes=$(stat -c %s chunk.log)
  copies=$((log_mb * 1048576 / chunk_bytes))
  log_bytes=$((copies * chunk_bytes))
  [[ -f big.log && $(stat -c %s big.log) -eq $log_bytes ]] || rm -f big.log
  need_mb=$((follow_mb + 64))
  [[ -f big.log ]] || need_mb=$((need_mb + log_bytes / 1048576))
  have_mb=$(($(df -Pk . | awk 'NR == 2 { print $4 }') / 1024))
  if ((have_mb < need_mb)); then
    echo "$work has $have_mb MiB free, the log and the follow run need $need_mb MiB"
    return 1
  fi
  if [[ ! -f big.log ]]; then
    echo "writing a $((log_bytes / 1048576)) MiB log: $(wc -l <seed.log) lines from 'errorlog log', copied over and over"
    for ((i = 0; i < copies; i++)); do cat chunk.log; done >big.log.tmp
    mv big.log.tmp big.log
  fi
}

echo
if ! "$tool" help parse >/dev/null 2>&1; then
  echo "== 3. and 4. left out: this tool has no parse command"
elif ! prepare_log; then
  echo "== 3. and 4. left out"
else
  # 3. parse of the whole log.
  echo "== 3. parse of a $(($(stat -c %s big.log) / 1048576)) MiB log ($(wc -l <big.log) lines), beside grep -c ."
  # Into a pipe: grep stops at the first line when its output is /dev/null.
  hyperfine -N --output=pipe --warmup 1 --runs 5 --export-csv parse.csv --export-markdown parse.md \
    -n parse "'$tool' parse big.log" -n grep "grep -c . big.log"
  # At least a quarter of grep's speed: at most four times its time.
  verdict "parse, $(($(stat -c %s big.log) / 1048576)) MiB log (grep -c .)" "$(median parse.csv parse)" "$(median parse.csv grep)" 1 "s " 4.0

  # 4. parse --follow while its file grows.
  echo
  echo "== 4. resident memory of parse --follow while its file grows by about $follow_mb MiB"
  cp seed.log grow.log
  "$tool" parse --follow grow.log >/dev/null &
  follower=$!
  trap 'kill "$follower" 2>/dev/null || true' EXIT
  rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$follower/status"; }
  steps=32
  per_step=$((follow_mb / steps))
  ((per_step > 0)) || per_step=1
  samples=()
  printf '%8s %10s %12s\n' "fed MiB" "VmRSS kB" "read MiB"
  for ((step = 1; step <= steps; step++)); do
    for ((i = 0; i < per_step; i++)); do cat chunk.log; done >>grow.log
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
fi

echo
printf '%-44s %13s %13s %7s   %s\n' "goal (reference)" errorlog reference ratio goal
printf '%s\n' "${summary[@]}"
