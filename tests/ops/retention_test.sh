#!/usr/bin/env bash
# share/errorlog/postgresql/retention.sql against a PostgreSQL server of the
# test's own, on records ship stored: the records older than the age go, in
# batches, and the newer ones stay; a record without a time goes with the
# older lines after it in its file; a second run deletes nothing; an age
# that is missing, not an interval or not positive deletes nothing and
# fails. Skipped (77) where no server is installed.
#
#   retention_test.sh TOOL SCHEMA_SQL RETENTION_SQL EVERY_KIND_LOG
set -uo pipefail
export LC_ALL=C
# The writers' local time and the server's are the same zone here, so that
# an hour either side of the cutoff is on the side it is meant to be.
export TZ=UTC PGTZ=UTC

tool=$1 schema=$2 retention=$3 sample=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=postgres.sh
source "$here/postgres.sh"
pg_find || { echo "SKIP: no PostgreSQL server (initdb) installed"; exit 77; }
command -v psql >/dev/null && command -v jq >/dev/null || { echo "SKIP: psql or jq missing"; exit 77; }

work=$(mktemp -d)
chmod 711 "$work"
trap 'pg_stop; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"

pg_with_schema "$work/db" "$schema"

# The sample's lines of every kind, written on DATE (MM/DD/YYYY) instead.
on_day() { sed "s#12/22/2026#$1#g" "$sample"; }
days_ago() { date -d "-$1 days" +%m/%d/%Y; }
line_at() { echo "$(date -d "$1" '+%m/%d/%Y %H:%M:%S') [edge:7:7] $2"; }

# mixed.log: forty days old, then a line an hour past thirty days and one
# an hour short of it, then a day old. Each part holds dump, unparsed and
# torn lines without a time, each followed by timed lines of its own part.
{
  on_day "$(days_ago 40)"
  line_at "-30 days -1 hour" "just older than the age"
  line_at "-30 days +1 hour" "just newer than the age"
  on_day "$(days_ago 1)"
} >"$work/mixed.log"
first_kept=$(($(on_day x | wc -l) + 2))
# tail.log: forty days old, and a line without a time at its end, which no
# timed line follows.
{ on_day "$(days_ago 40)"; echo "not a log line"; } >"$work/tail.log"

"$tool" ship --host a --state "$work/ship.state" --once "$work/mixed.log" "$work/tail.log" ||
  { echo "FAIL: ship --once exited $?"; exit 1; }

# The (file, line) of the rows, and of parse's objects expected to stay.
rows() {
  pg_sql -c "SELECT regexp_replace(file, '.*/', '') || ' ' || line FROM errorlog_records ORDER BY 1"
}
{
  "$tool" parse "$work/mixed.log" | jq -r --argjson from "$first_kept" 'select(.line >= $from) | "mixed.log \(.line)"'
  echo "tail.log $(wc -l <"$work/tail.log")"
} | sort >"$work/kept.txt"
count() { pg_sql -c "SELECT count(*) FROM errorlog_records"; }
stored=$(count)
(($(wc -l <"$work/kept.txt") < stored)) || fail "the fixture stores nothing older than the age"
retain() { pg_sql -f "$retention" "$@"; }

# ---- Ages that delete nothing ----------------------------------------------

for keep in "" "'soon'" "'-1 day'" "'0 days'"; do
  if [[ -z $keep ]]; then
    retain 2>"$work/refused.err"
  else
    retain -v keep="$keep" 2>"$work/refused.err"
  fi
  status=$?
  ((status != 0)) || fail "keep=${keep:-(missing)}: exit status 0"
  [[ -s $work/refused.err ]] || fail "keep=${keep:-(missing)}: nothing said"
  (($(count) == stored)) || fail "keep=${keep:-(missing)}: rows were deleted"
done
grep -q "needs the age" <(retain 2>&1) || fail "a missing age is not told as one"

# ---- Thirty days, in batches of seven rows ---------------------------------

retain -v keep="'30 days'" -v batch=7 2>"$work/first.err" || fail "the first run exited $?: $(cat "$work/first.err")"
rows >"$work/rows.txt"
diff -q "$work/kept.txt" "$work/rows.txt" >/dev/null || {
  fail "the rows left are not those newer than the age:"
  diff "$work/kept.txt" "$work/rows.txt" | head -20
}
deleted=$((stored - $(wc -l <"$work/kept.txt")))
grep -q " $deleted records older than" "$work/first.err" ||
  fail "the first run does not tell the $deleted records it deleted: $(cat "$work/first.err")"

# ---- Again: nothing more goes ----------------------------------------------

retain -v keep="'30 days'" 2>"$work/second.err" || fail "the second run exited $?: $(cat "$work/second.err")"
rows >"$work/rows.txt"
diff -q "$work/kept.txt" "$work/rows.txt" >/dev/null || fail "the second run changed the rows"
grep -q " 0 records older than" "$work/second.err" || fail "the second run deleted records: $(cat "$work/second.err")"

finish retention
