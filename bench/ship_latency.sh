#!/usr/bin/env bash
# errorlog ship's latency from a line's write to its row, on a server of
# the bench's own (tests/ops/postgres.sh: initdb into a temporary folder,
# 127.0.0.1 at a free port): WRITERS processes log through the library
# (`errorlog log info`, a line of standard input at a time) at RATE records
# a second in all, for SECONDS seconds, into one file that ship follows.
# Each line carries the moment it was handed to its writer, in microseconds;
# the bench's own copy of the table adds stored_at, clock_timestamp() when
# the row is inserted, just before its batch commits (the shipped schema is
# left as it is). The latency of a record is stored_at less that moment:
# p50, p99 and the largest are printed, and whether every line was stored.
#
#   bench/ship_latency.sh TOOL [RATE] [SECONDS] [WRITERS]
#
# RATE defaults to 5000, SECONDS to 30, WRITERS to 2. Pin the run with
# taskset to a few cores; the server, the writers and the sender share them.
# The goal is p99 <= 1 s.
set -euo pipefail
export LC_ALL=C

tool=$1
rate=${2:-5000}
seconds=${3:-30}
writers=${4:-2}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
schema=$root/share/errorlog/postgresql/schema.sql
# shellcheck source=../tests/ops/postgres.sh
source "$root/tests/ops/postgres.sh"
pg_find || { echo "no PostgreSQL server (initdb) installed"; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed"; exit 1; }

work=$(mktemp -d)
chmod 711 "$work"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pg_stop
  rm -rf "$work"
}
trap cleanup EXIT
pg_init "$work/db"
pg_start
psql -X -q -v ON_ERROR_STOP=1 -f "$schema" \
  -c 'ALTER TABLE errorlog_records ADD COLUMN stored_at timestamptz NOT NULL DEFAULT clock_timestamp()'

log=$work/app.log
"$tool" ship --host bench --state "$work/state" "$log" 2>"$work/ship.err" &
ship_pid=$!
pids+=("$ship_pid")

# Lines at a steady pace: each writer's share of RATE, as many as are due
# every millisecond, each stamped when it is handed over.
pace() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys, time
writer, rate, seconds = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
total = int(rate * seconds)
out = sys.stdout
start = time.time()
n = 0
while n < total:
    due = min(total, int((time.time() - start) * rate) + 1)
    while n < due:
        n += 1
        out.write("t=%.6f w=%s n=%d\n" % (time.time(), writer, n))
    out.flush()
    time.sleep(0.001)
PY
}
per_writer=$(awk -v r="$rate" -v w="$writers" 'BEGIN { printf "%.3f", r / w }')
began=$(date +%s.%N)
writer_pids=()
for ((w = 1; w <= writers; w++)); do
  pace "$w" "$per_writer" "$seconds" | "$tool" log --file "$log" --module "w$w" info &
  writer_pids+=($!)
  pids+=($!)
done
wait "${writer_pids[@]}"
ended=$(date +%s.%N)
written=$(grep -c ' w=[0-9]* n=' "$log")

sql() { psql -X -q -v ON_ERROR_STOP=1 -At -c "$1"; }
stored() { sql "SELECT count(*) FROM errorlog_records WHERE text LIKE 't=%'"; }
for ((i = 0; i < 600; i++)); do
  (($(stored) >= written)) && break
  sleep 0.1
done
kill -TERM "$ship_pid"
wait "$ship_pid" || echo "ship exited $?: $(cat "$work/ship.err")"
pids=()

got=$(stored)
awk -v n="$written" -v s="$began" -v e="$ended" -v w="$writers" 'BEGIN {
  printf "written: %d records by %d writers in %.1f s (%.0f records/s)\n", n, w, e - s, n / (e - s) }'
echo "stored: $got of them$( ((got == written)) || echo " (NOT every one)")"
sql "SELECT format('latency from write to stored: p50 %s ms, p99 %s ms, max %s ms',
       round(percentile_cont(0.5) WITHIN GROUP (ORDER BY l)::numeric, 1),
       round(percentile_cont(0.99) WITHIN GROUP (ORDER BY l)::numeric, 1),
       round(max(l)::numeric, 1))
     FROM (SELECT (extract(epoch FROM stored_at) - substring(text FROM '^t=([0-9.]+) ')::numeric) * 1000 AS l
           FROM errorlog_records WHERE text LIKE 't=%') AS latency"
echo "goal: p99 <= 1000 ms"
