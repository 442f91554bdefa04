#!/usr/bin/env bash
# The command lines of the systemd units in share/errorlog/systemd, run as
# systemd would run them, against a PostgreSQL server of the test's own:
# the example configuration read as an EnvironmentFile (KEY=VALUE, no
# shell), the unit's specifiers put in, "${NAME}" made one word and "$NAME"
# zero or more, and the process given that environment and no other.
# errorlog-ship@ stores every file the configuration names under its host,
# keeps its state in the instance's file, and exits 2, which the unit does
# not restart on, for a configuration that names no file;
# errorlog-retention deletes by the age its configuration gives. Skipped
# (77) where no server is installed.
#
#   systemd_exec_test.sh TOOL UNIT_DIR SCHEMA_SQL RETENTION_SQL EVERY_KIND_LOG
set -uo pipefail
export LC_ALL=C

tool=$1 units=$2 schema=$3 retention=$4 sample=$5
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=postgres.sh
source "$here/postgres.sh"
pg_find || { echo "SKIP: no PostgreSQL server (initdb) installed"; exit 77; }
command -v psql >/dev/null || { echo "SKIP: psql missing"; exit 77; }

work=$(mktemp -d)
chmod 711 "$work"
trap 'pg_stop; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"

pg_with_schema "$work/db" "$schema"

# split TEXT: its words into the array words, as systemd splits a command
# line: at blanks, each quoted part ('...' or "...") kept whole, the quotes
# removed.
split() {
  local text=$1 word= quote= char i in_word=0
  words=()
  for ((i = 0; i < ${#text}; i++)); do
    char=${text:i:1}
    if [[ -n $quote ]]; then
      if [[ $char == "$quote" ]]; then quote=; else word+=$char; fi
    elif [[ $char == [\"\'] ]]; then
      quote=$char in_word=1
    elif [[ $char == [[:blank:]] ]]; then
      ((in_word)) && words+=("$word")
      word= in_word=0
    else
      word+=$char in_word=1
    fi
  done
  ((in_word)) && words+=("$word")
  return 0
}

# read_environment FILE: its KEY=VALUE lines into the array environment
# and the map value, as an EnvironmentFile: comments and blank lines left
# out, blanks around the value dropped, one pair of quotes around it too.
declare -A value
read_environment() {
  local line key text
  while IFS= read -r line; do
    [[ $line =~ ^[[:blank:]]*([#\;].*)?$ ]] && continue
    key=${line%%=*} text=${line#*=}
    text=${text#"${text%%[![:blank:]]*}"} text=${text%"${text##*[![:blank:]]}"}
    [[ $text =~ ^\"(.*)\"$ || $text =~ ^\'(.*)\'$ ]] && text=${BASH_REMATCH[1]}
    value[$key]=$text
    environment+=("$key=$text")
  done <"$1"
}

# command_of UNIT INSTANCE: the unit's ExecStart= made into the array
# command. %i is INSTANCE, %S the test's /var/lib, %d its credentials
# folder; the environment is the unit's Environment= and its file's.
command_of() {
  local unit=$1 instance=$2 line setting word name text
  line=$(sed -n 's/^ExecStart=//p' "$unit")
  local -A specifier=([i]=$instance [S]=$work/var/lib [d]=$work/credentials [%]=%)
  expand() {
    text=$1
    local out= c
    while [[ $text == *%* ]]; do
      out+=${text%%\%*} text=${text#*%} c=${text:0:1} text=${text:1}
      out+=${specifier[$c]}
    done
    text=$out$text
  }
  while IFS= read -r setting; do
    expand "$setting"
    environment+=("$text")
    value[${text%%=*}]=${text#*=}
  done < <(sed -n 's/^Environment=//p' "$unit")
  command=()
  split "$line"
  for word in "${words[@]}"; do
    expand "$word"
    word=$text
    if [[ $word =~ ^\$([A-Za-z_][A-Za-z0-9_]*)$ ]]; then
      split "${value[${BASH_REMATCH[1]}]-}"
      command+=("${words[@]}")
      continue
    fi
    while [[ $word =~ ^(.*)\$\{([A-Za-z_][A-Za-z0-9_]*)\}(.*)$ ]]; do
      word=${BASH_REMATCH[1]}${value[${BASH_REMATCH[2]}]-}${BASH_REMATCH[3]}
    done
    command+=("$word")
  done
}

# run_unit UNIT INSTANCE ENVIRONMENT_FILE [ARGUMENT...]: the unit's
# command with ARGUMENTs added, in its environment alone. A command named
# without a folder is looked for where the tool was built first, as
# systemd would find the installed one on its search path.
run_unit() {
  local unit=$1 instance=$2 file=$3
  shift 3
  environment=()
  value=()
  read_environment "$file"
  command_of "$unit" "$instance"
  env -i PATH="$(dirname "$tool"):$PATH" "${environment[@]}" "${command[@]}" "$@"
}

# ---- errorlog-ship@ --------------------------------------------------------

mkdir -p "$work/var/lib/errorlog" "$work/logs" "$work/etc"
# The sample's lines, written ten days ago.
day=$(date -d '-10 days' +%m/%d/%Y)
sed "s#12/22/2026#$day#g" "$sample" >"$work/logs/errors.log"
sed "s#12/22/2026#$day#g" "$sample" >"$work/logs/events.log"
# The example, with this test's database, files and host put in.
sed -e "s#^ERRORLOG_SHIP_DATABASE=.*#ERRORLOG_SHIP_DATABASE=host=127.0.0.1 port=$PGPORT dbname=postgres user=$PGUSER#" \
    -e "s#^ERRORLOG_SHIP_FILES=.*#ERRORLOG_SHIP_FILES=$work/logs/errors.log $work/logs/events.log#" \
    -e "s#^ERRORLOG_SHIP_OPTIONS=.*#ERRORLOG_SHIP_OPTIONS=--host unit-host#" \
    "$units/ship.conf.example" >"$work/etc/ship-raid.conf"
grep -q "^ERRORLOG_SHIP_FILES=$work" "$work/etc/ship-raid.conf" || fail "the example names no ERRORLOG_SHIP_FILES"

# --once, so that the sender stops when it has stored what the files hold.
run_unit "$units/errorlog-ship@.service" raid "$work/etc/ship-raid.conf" --once 2>"$work/ship.err" ||
  fail "errorlog-ship@raid exited $?: $(cat "$work/ship.err")"
per_file=$("$tool" parse "$sample" | wc -l)
for name in errors.log events.log; do
  stored=$(pg_sql -c "SELECT count(*) FROM errorlog_records WHERE host = 'unit-host' AND file = '$work/logs/$name'")
  ((stored == per_file)) || fail "$name: $stored records stored under unit-host, not $per_file"
done
[[ -s $work/var/lib/errorlog/ship-raid.state ]] || fail "no state in /var/lib/errorlog/ship-raid.state"

# A configuration that names no file is one to mend: exit status 2.
sed 's#^ERRORLOG_SHIP_FILES=.*#ERRORLOG_SHIP_FILES=#' "$work/etc/ship-raid.conf" >"$work/etc/ship-none.conf"
run_unit "$units/errorlog-ship@.service" none "$work/etc/ship-none.conf" --once 2>"$work/none.err"
status=$?
((status == 2)) || fail "no files: exit status $status, not 2"
grep -qx 'RestartPreventExitStatus=2' "$units/errorlog-ship@.service" || fail "the unit restarts on exit status 2"

# ---- errorlog-retention ----------------------------------------------------

# Every record is older than a day but one: the newest line, written an
# hour ago.
echo "$(date -d '-1 hour' '+%m/%d/%Y %H:%M:%S') [fresh:1:1] an hour old" >>"$work/logs/errors.log"
run_unit "$units/errorlog-ship@.service" raid "$work/etc/ship-raid.conf" --once 2>>"$work/ship.err" ||
  fail "errorlog-ship@raid exited $? on its second run: $(cat "$work/ship.err")"
sed -e "s#^PGHOST=.*#PGHOST=127.0.0.1\nPGPORT=$PGPORT#" -e "s#^PGDATABASE=.*#PGDATABASE=postgres#" \
    -e "s#^PGUSER=.*#PGUSER=$PGUSER#" -e "s#^ERRORLOG_RETENTION_KEEP=.*#ERRORLOG_RETENTION_KEEP=1 day#" \
    "$units/retention.conf.example" >"$work/etc/retention.conf"
sed "s#/usr/share/errorlog/postgresql/retention.sql#$retention#" "$units/errorlog-retention.service" \
  >"$work/errorlog-retention.service"
run_unit "$work/errorlog-retention.service" "" "$work/etc/retention.conf" 2>"$work/retention.err" ||
  fail "errorlog-retention exited $?: $(cat "$work/retention.err")"
[[ $(pg_sql -c "SELECT text FROM errorlog_records") == "an hour old" ]] ||
  fail "errorlog-retention did not keep the one record newer than a day: $(pg_sql -c "SELECT count(*) FROM errorlog_records") left"

finish "systemd commands"
