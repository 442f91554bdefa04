#!/usr/bin/env bash
# summary of a large log beside parse of the same log into a file (hyperfine,
# medians): the goal is summary within 1.2 times parse's time. The log is
# written once by WRITER (bench/mixed_log_writer.cpp, through the library)
# and kept for the next run.
#
#   bench/summary_speed.sh TOOL WRITER [WORK_DIR]
#
# SUMMARY_SPEED_LOG_MB (1024) sizes the log; WORK_DIR defaults to
# $ERRORLOG_BENCH_DIR/errorlog-summary-speed (ERRORLOG_BENCH_DIR: /tmp).
set -euo pipefail

die() {
  echo "summary_speed: $*" >&2
  exit 2
}

(($# >= 2 && $# <= 3)) || die "usage: summary_speed.sh TOOL WRITER [WORK_DIR]"
tool=$(realpath "$1")
writer=$(realpath "$2")
[[ -x $tool && -x $writer ]] || die "TOOL and WRITER must be executables"
command -v hyperfine >/dev/null || die "hyperfine is needed (Debian: apt-get install hyperfine)"
work=${3:-${ERRORLOG_BENCH_DIR:-/tmp}/errorlog-summary-speed}
log_mb=${SUMMARY_SPEED_LOG_MB:-1024}
mkdir -p "$work"
cd "$work"

log=mixed-$log_mb.log
if [[ ! -s $log ]]; then
  echo "summary_speed: writing $log ($log_mb MiB)"
  "$writer" "$log.tmp" "$log_mb" 8 dumps >/dev/null
  mv "$log.tmp" "$log"
fi

hyperfine --warmup 1 --runs "${SUMMARY_SPEED_RUNS:-5}" --export-csv times.csv \
  -n summary "$tool summary $log > summary.out" \
  -n parse "$tool parse $log > parse.out"
median() { awk -F, -v name="$1" '$1 == name { print $4 }' times.csv; }
awk -v s="$(median summary)" -v p="$(median parse)" \
  'BEGIN { printf "summary %.3f s, parse %.3f s: %.2f times parse (goal 1.2)\n", s, p, s / p }'
