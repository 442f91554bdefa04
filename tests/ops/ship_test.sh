#!/usr/bin/env bash
# errorlog ship against a PostgreSQL server of the test's own: the rows
# stored are parse's objects; nothing is stored twice, however often a
# sender is run, killed or restarted; a file rotated while no sender ran is
# read on where it was left; a damaged state file, a database that is away
# and a missing table are each told in one line. Skipped (77) where no
# server is installed.
#
#   ship_test.sh TOOL SCHEMA_SQL EVERY_KIND_LOG
set -uo pipefail
export LC_ALL=C

tool=$1 schema=$2 sample=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=postgres.sh
source "$here/postgres.sh"
pg_find || { echo "SKIP: no PostgreSQL server (initdb) installed"; exit 77; }
command -v psql >/dev/null && command -v jq >/dev/null || { echo "SKIP: psql or jq missing"; exit 77; }

work=$(mktemp -d)
# The server's user reaches its folder inside.
chmod 711 "$work"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  wait 2>/dev/null
  pg_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"


pg_init "$work/db" || { echo "FAIL: initdb"; exit 1; }
pg_start || { echo "FAIL: the server did not start"; exit 1; }
pg_fixed_port=1

new_table() { pg_sql -c "DROP TABLE IF EXISTS errorlog_records" -f "$schema" >/dev/null; }
count() { pg_sql -c "SELECT count(*) FROM errorlog_records $*"; }
more_than() { (($(count) > $1)); }

# The rows as parse's objects, in the order of their lines, members sorted:
# the columns by parse's names, NULL ones left out.
as_parse() {
  pg_sql -c "SELECT jsonb_strip_nulls(jsonb_build_object('line', line, 'kind', kind, 'time', \"time\",
      'module', module, 'pid', pid, 'tid', tid, 'text', text, 'code', code, 'hex', hex,
      'description', description, 'status', status, 'senseKey', sense_key, 'asc', \"asc\", 'ascq', ascq,
      'fields', fields, 'errno', errno, 'systemText', system_text, 'length', length, 'bytes', bytes,
      'truncated', truncated, 'ambiguous', ambiguous, 'bytesCut', bytes_cut, 'undecided', undecided,
      'attached', attached, 'reason', reason, 'first', \"first\", 'last', \"last\", 'headers', headers,
      'raw', raw, 'cut', cut)) FROM errorlog_records $* ORDER BY file_id, \"offset\"" | jq -cS .
}
parsed() { "$tool" parse "$@" | jq -cS .; }

# same_rows WHAT EXPECTED_FILE [WHERE...]: the rows are exactly the objects.
same_rows() {
  local what=$1 expected=$2
  shift 2
  as_parse "$@" >"$work/rows.jsonl"
  if ! diff -q "$expected" "$work/rows.jsonl" >/dev/null; then
    fail "$what: the rows are not parse's objects:"
    diff "$expected" "$work/rows.jsonl" | head -20
  fi
}

ship() { "$tool" ship --host testhost "$@"; }
# A sender in the background, its process id in pid (the tool's own, not a
# shell's, so that signals reach it).
ship_in_background() {
  "$tool" ship --host testhost "$@" &
  pid=$!
  pids+=("$pid")
}

# ---- Every kind of line, as parse reads it; twice is once -----------------

new_table
cp "$sample" "$work/kinds.log"
parsed "$work/kinds.log" >"$work/kinds.jsonl"
ship --state "$work/kinds.state" --once "$work/kinds.log" || fail "ship --once exited $?"
same_rows "every kind" "$work/kinds.jsonl"
ship --state "$work/kinds.state" --once "$work/kinds.log" || fail "ship --once again exited $?"
same_rows "shipped again" "$work/kinds.jsonl"
# Without its state the sender reads the file from its start: the keys
# are the same, and nothing is stored twice.
rm "$work/kinds.state"
ship --state "$work/kinds.state" --once "$work/kinds.log" || fail "ship --once without a state exited $?"
same_rows "shipped again without a state" "$work/kinds.jsonl"
[[ $(pg_sql -c "SELECT DISTINCT host || ' ' || file FROM errorlog_records") == "testhost $work/kinds.log" ]] ||
  fail "host and file are not the ones given"

# A NUL byte, which PostgreSQL's text cannot hold, is stored as U+FFFD.
new_table
printf '12/22/2026 18:05:09 [nul:1:1] first\nbefore\0after\n' >"$work/nul.log"
ship --state "$work/nul.state" --once "$work/nul.log" || fail "a line with a NUL byte: exit $?"
[[ $(pg_sql -c "SELECT raw FROM errorlog_records WHERE kind = 'unparsed'") == $'before\xef\xbf\xbdafter' ]] ||
  fail "a NUL byte is not stored as U+FFFD: $(pg_sql -c "SELECT raw FROM errorlog_records")"

# ---- Killed and restarted: every line exactly once -------------------------

new_table
for ((i = 0; i < 3000; i++)); do cat "$sample"; done >"$work/big.log"
parsed "$work/big.log" >"$work/big.jsonl"
total=$(wc -l <"$work/big.jsonl")
midway=0
for round in 1 2 3 4; do
  before=$(count)
  ship_in_background --state "$work/big.state" "$work/big.log" 2>>"$work/big.err"
  wait_until 120 more_than "$before" || fail "round $round: nothing stored within two minutes"
  kill -9 "$pid"
  wait "$pid" 2>/dev/null
  (($(count) < total)) && midway=$((midway + 1))
done
((midway > 0)) || echo "note: every kill came after the whole file was stored; the rows are checked all the same"
ship --state "$work/big.state" --once "$work/big.log" || fail "ship after the kills exited $?"
same_rows "killed $round times" "$work/big.jsonl"

# ---- Stopped with SIGTERM: what was read is stored, the state written -----

new_table
cp "$sample" "$work/term.log"
ship_in_background --state "$work/term.state" "$work/term.log"
wait_until 60 more_than $(($(wc -l <"$work/kinds.jsonl") - 1)) || fail "SIGTERM: the file was not shipped"
# Lines of another writer, which leave the last header open as they would
# in one reading of the whole file.
for i in 1 2 3; do echo "12/22/2026 18:07:00 [term:300:300] added line $i" >>"$work/term.log"; done
wait_until 60 more_than "$(wc -l <"$work/kinds.jsonl")" || fail "SIGTERM: what was added was not shipped"
kill -TERM "$pid"
wait "$pid"
status=$?
((status == 0)) || fail "SIGTERM: exit status $status, not 0"
parsed "$work/term.log" >"$work/term.jsonl"
ship --state "$work/term.state" --once "$work/term.log" || fail "ship after SIGTERM exited $?"
same_rows "stopped with SIGTERM" "$work/term.jsonl"

# ---- Rotated while no sender ran -------------------------------------------

new_table
mkdir "$work/rotated"
app=$work/rotated/app.log
head -n 20 "$sample" >"$app"
ship --state "$work/rotated.state" --once "$app" || fail "rotation: the first run exited $?"
# Lines added to the file after the run, then the file rotated, a new one
# made, and an older rotated file that is compressed beside them.
tail -n +21 "$sample" >>"$app"
mv "$app" "$app.1"
printf 'not a log\n' | gzip >"$app.2.gz"
sed 's/18:05:09/19:00:00/' "$sample" >"$app"
ship --state "$work/rotated.state" --once "$app" || fail "rotation: the second run exited $?"
{ parsed "$app.1"; parsed "$app"; } | sort >"$work/rotated.jsonl"
as_parse | sort >"$work/rotated-rows.jsonl"
diff -q "$work/rotated.jsonl" "$work/rotated-rows.jsonl" >/dev/null ||
  fail "rotation: the rows are not the objects of both files: $(diff "$work/rotated.jsonl" "$work/rotated-rows.jsonl" | head -5)"
[[ $(pg_sql -c "SELECT count(DISTINCT file_id) FROM errorlog_records") == 2 ]] || fail "rotation: not two file ids"

# ---- A damaged state file, or one of other files ---------------------------

cp "$work/kinds.state" "$work/damaged.state"
sed -i 's/ 35$/ 36/' "$work/damaged.state"
ship --state "$work/damaged.state" --once "$work/kinds.log" 2>"$work/damaged.err"
status=$?
((status == 2)) || fail "a damaged state file: exit status $status, not 2"
[[ $(wc -l <"$work/damaged.err") == 1 ]] && grep -q damaged "$work/damaged.err" ||
  fail "a damaged state file is not told in one line: $(cat "$work/damaged.err")"
ship --state "$work/kinds.state" --once "$work/term.log" 2>"$work/other.err"
status=$?
((status == 2)) || fail "a state file of other files: exit status $status, not 2"
[[ $(wc -l <"$work/other.err") == 1 ]] || fail "a state file of other files is not told in one line: $(cat "$work/other.err")"

# ---- A password on the command line ----------------------------------------

ship --database "host=127.0.0.1 password=secret" --state "$work/pw.state" --once "$work/kinds.log" 2>"$work/pw.err"
status=$?
((status == 2)) || fail "a password in CONNINFO: exit status $status, not 2"
[[ $(wc -l <"$work/pw.err") == 1 ]] && grep -q pgpass "$work/pw.err" || fail "a password is not refused in one line: $(cat "$work/pw.err")"

# ---- A FILE that is not there ------------------------------------------------

ship --state "$work/missing.state" --once "$work/no-such.log" 2>"$work/missing.err"
status=$?
((status == 2)) || fail "--once of a missing file: exit status $status, not 2"
[[ $(wc -l <"$work/missing.err") == 1 ]] && grep -q "no such file" "$work/missing.err" ||
  fail "a missing file is not told in one line: $(cat "$work/missing.err")"
[[ ! -e $work/missing.state ]] || fail "--once of a missing file wrote a state"

# ---- A FILE that is no log ---------------------------------------------------

printf 'root:x:0:0:root:/root:/bin/bash\n' >"$work/passwd"
gzip -c "$sample" >"$work/rotated.log.2.gz"
for notlog in passwd rotated.log.2.gz; do
  ship --state "$work/notlog.state" --once "$work/$notlog" 2>"$work/notlog.err"
  status=$?
  ((status == 2)) || fail "ship of $notlog: exit status $status, not 2"
  [[ $(wc -l <"$work/notlog.err") == 1 ]] && grep -q "cannot ship" "$work/notlog.err" ||
    fail "ship of $notlog is not refused in one line: $(cat "$work/notlog.err")"
  [[ ! -e $work/notlog.state ]] || fail "ship of $notlog wrote a state"
done

# ---- The database away, then back ------------------------------------------

new_table
cp "$sample" "$work/away.log"
pg_stop
ship_in_background --state "$work/away.state" --once "$work/away.log" 2>"$work/away.err"
wait_until 60 grep -q "away" "$work/away.err" || fail "the database away: no line says so"
pg_start || fail "the server did not start again"
wait_until 120 bash -c "! kill -0 $pid 2>/dev/null" || fail "the database back: the sender did not end"
wait "$pid"
status=$?
((status == 0)) || fail "the database back: exit status $status, not 0"
[[ $(wc -l <"$work/away.err") == 2 ]] && grep -q "reached again" "$work/away.err" ||
  fail "the database away and back is not told in two lines: $(cat "$work/away.err")"
same_rows "the database back" "$work/kinds.jsonl"

# ---- A missing table -------------------------------------------------------

pg_sql -c "DROP TABLE errorlog_records"
ship --state "$work/missing.state" --once "$work/kinds.log" 2>"$work/missing.err"
status=$?
((status == 2)) || fail "a missing table: exit status $status, not 2"
[[ $(wc -l <"$work/missing.err") == 1 ]] && grep -q errorlog_records "$work/missing.err" ||
  fail "a missing table is not told in one line naming it: $(cat "$work/missing.err")"
[[ -e $work/missing.state ]] && fail "a missing table: the state file was written"

# ---- The description tables as SQL -----------------------------------------

"$tool" codes --sql | pg_sql >/dev/null || fail "codes --sql is not taken by PostgreSQL"
"$tool" codes --sql | pg_sql >/dev/null || fail "codes --sql is not taken a second time"
[[ $(pg_sql -c "SELECT count(*) FROM errorlog_status_codes") == $("$tool" codes | wc -l) ]] ||
  fail "codes --sql: not every status row"
[[ $(pg_sql -c "SELECT count(*) FROM errorlog_sense_codes") == $("$tool" codes --sense | wc -l) ]] ||
  fail "codes --sql: not every sense row"
[[ $(pg_sql -c "SELECT description FROM errorlog_status_codes WHERE code = 0") == "$("$tool" describe 0 | cut -f2)" ]] ||
  fail "codes --sql: code 0's text"

finish ship
