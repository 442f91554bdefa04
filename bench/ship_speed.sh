#!/usr/bin/env bash
# errorlog ship into PostgreSQL, measured beside a bare COPY of the same
# rows (hyperfine, medians), on a server of the bench's own (tests/ops/
# postgres.sh: initdb into a temporary folder, 127.0.0.1 at a free port):
#   1. `ship --once` of a log of RECORDS records (the test's file of every
#      kind of line, repeated), into an empty table, a new state each run;
#   2. COPY of the rows that run stored, as CSV from a file on the server's
#      machine, into the same empty table with its key and indexes: what
#      PostgreSQL itself needs to take them.
# Records per second are printed for both.
#
#   bench/ship_speed.sh TOOL [RECORDS]
#
# RECORDS defaults to 300000. Pin the run with taskset to keep other work
# off it; the server runs beside the sender on this machine.
set -euo pipefail
export LC_ALL=C

tool=$1
records=${2:-300000}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
schema=$root/share/errorlog/postgresql/schema.sql
sample=$root/tests/data/parse/every_kind.log
# shellcheck source=../tests/ops/postgres.sh
source "$root/tests/ops/postgres.sh"
pg_find || { echo "no PostgreSQL server (initdb) installed"; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is needed"; exit 1; }

work=$(mktemp -d)
chmod 711 "$work"
trap 'pg_stop; rm -rf "$work"' EXIT
pg_init "$work/db"
pg_start

per_copy=$("$tool" parse "$sample" | wc -l)
copies=$(((records + per_copy - 1) / per_copy))
for ((i = 0; i < copies; i++)); do cat "$sample"; done >"$work/app.log"
total=$("$tool" parse "$work/app.log" | wc -l)
echo "log: $(du -h "$work/app.log" | cut -f1), $total records"

fresh="psql -X -q -c 'DROP TABLE IF EXISTS errorlog_records' -f $schema; rm -f $work/state"
hyperfine --warmup 1 --runs 5 --export-json "$work/ship.json" \
  --prepare "$fresh" \
  "$tool ship --host bench --state $work/state --once $work/app.log"

# A figure is only worth having over every record: the last run stored
# them all, once.
stored=$(psql -X -q -At -c 'SELECT count(*) FROM errorlog_records')
((stored == total)) || { echo "ship --once stored $stored rows, not $total"; exit 1; }

# The rows of the last run, as a file the server reads.
csv=$work/rows.csv
psql -X -q -c "\\copy errorlog_records TO '$csv' (FORMAT csv)"
((EUID == 0)) && chown postgres: "$csv"
hyperfine --warmup 1 --runs 5 --export-json "$work/copy.json" \
  --prepare "psql -X -q -c 'DROP TABLE IF EXISTS errorlog_records' -f $schema" \
  "psql -X -q -c \"COPY errorlog_records FROM '$csv' (FORMAT csv)\""

median() { jq '.results[0].median' "$1"; }
ship_s=$(median "$work/ship.json")
copy_s=$(median "$work/copy.json")
awk -v n="$total" -v s="$ship_s" -v c="$copy_s" 'BEGIN {
  printf "ship --once: %.0f records/s (%.2f s)\n", n / s, s
  printf "bare COPY:   %.0f records/s (%.2f s)\n", n / c, c
  printf "ship takes %.1f times as long as the bare COPY\n", s / c
  printf "goal: ship --once >= 20000 records/s\n"
}'
