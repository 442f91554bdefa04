#!/usr/bin/env bash
# What a record costs on disk once ship has stored it: for each log, the
# table errorlog_records emptied, the log shipped with `ship --once`, the
# table vacuumed (as autovacuum would leave it), then the heap with its
# TOAST, each index, and pg_total_relation_size, in bytes a record and
# beside the log's own size. On a server of the bench's own
# (tests/ops/postgres.sh: initdb into a temporary folder, 127.0.0.1 at a
# free port). The logs, each of about RECORDS records:
#   every_kind  the test's file of every kind of line, repeated;
#   dumps       MIXED_WRITER's busy log, four writers, about half its bytes
#               hex dumps of 1 to 400 bytes;
#   messages    MIXED_WRITER's log of message lines of every kind alone.
#
#   bench/ship_sizing.sh TOOL [RECORDS [MIXED_WRITER]]
#
# RECORDS defaults to 300000; without MIXED_WRITER (the build's
# bench/errorlog_mixed_log_writer) only every_kind is measured.
set -euo pipefail
export LC_ALL=C

tool=$1
records=${2:-300000}
writer=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
schema=$root/share/errorlog/postgresql/schema.sql
sample=$root/tests/data/parse/every_kind.log
# shellcheck source=../tests/ops/postgres.sh
source "$root/tests/ops/postgres.sh"
pg_find || { echo "no PostgreSQL server (initdb) installed"; exit 1; }

work=$(mktemp -d)
chmod 711 "$work"
trap 'pg_stop; rm -rf "$work"' EXIT
pg_init "$work/db"
pg_start

count_records() { "$tool" parse "$1" | wc -l; }

# The logs.
per_copy=$(count_records "$sample")
for ((i = 0; i < (records + per_copy - 1) / per_copy; i++)); do cat "$sample"; done >"$work/every_kind.log"
logs=(every_kind)
if [[ -n $writer ]]; then
  for mix in dumps messages; do
    # A small log first, for the records a MiB of this mix holds.
    "$writer" "$work/probe.log" 4 4 "$mix"
    per_mib=$(($(count_records "$work/probe.log") / 4))
    rm "$work/probe.log"
    "$writer" "$work/$mix.log" $(((records + per_mib - 1) / per_mib)) 4 "$mix"
    logs+=("$mix")
  done
fi

printf '%-11s %9s %9s %7s %7s %7s %7s %7s %7s %7s %6s\n' log records "log B/r" heap toast pkey time host code total "x log"
for log in "${logs[@]}"; do
  file=$work/$log.log
  pg_sql -c "DROP TABLE IF EXISTS errorlog_records" -f "$schema" >/dev/null 2>&1
  rm -f "$work/state"
  "$tool" ship --host bench-host-01 --state "$work/state" --once "$file"
  pg_sql -c "VACUUM (ANALYZE) errorlog_records"
  # heap and TOAST, each index, and the total, in bytes a record.
  pg_sql -F ' ' -c "
    WITH t AS (SELECT 'errorlog_records'::regclass AS r, (SELECT count(*) FROM errorlog_records) AS n)
    SELECT n,
           pg_relation_size(r) / n::float8,
           (pg_table_size(r) - pg_relation_size(r)) / n::float8,
           pg_total_relation_size('errorlog_records_pkey') / n::float8,
           pg_total_relation_size('errorlog_records_time') / n::float8,
           pg_total_relation_size('errorlog_records_host') / n::float8,
           pg_total_relation_size('errorlog_records_code') / n::float8,
           pg_total_relation_size(r) / n::float8,
           pg_total_relation_size(r)
    FROM t" >"$work/sizes"
  read -r n heap toast pkey time host code total total_bytes <"$work/sizes"
  bytes=$(stat -c %s "$file")
  awk -v name="$log" -v n="$n" -v b="$bytes" -v heap="$heap" -v toast="$toast" -v pkey="$pkey" \
      -v time="$time" -v host="$host" -v code="$code" -v total="$total" -v tb="$total_bytes" 'BEGIN {
    printf "%-11s %9d %9.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %6.2f\n",
           name, n, b / n, heap, toast, pkey, time, host, code, total, tb / b
  }'
done
echo "(bytes a record; x log: the table with its indexes against the log file's size)"
