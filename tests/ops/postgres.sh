# A PostgreSQL server of a test's own, sourced by the tests that need one:
# initdb into a private folder, the server on 127.0.0.1 at a free port and
# on a socket in that folder, and every process it started stopped again.
#
#   source postgres.sh
#   pg_find || exit 77         # no initdb: the test is skipped
#   pg_init "$work/db"         # the cluster, with trust for its one user
#   pg_start                   # sets PGHOST, PGPORT, PGUSER, PGDATABASE
#   pg_stop                    # also from the test's EXIT trap
#
# The server refuses to run as root; as root it runs as the postgres user
# the package makes, in a folder given to that user.

pg_bin=
pg_dir=
pg_port=
pg_as=()

# Finds the newest installed server's programs; false when there is none.
pg_find() {
  local dir
  for dir in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V); do
    [[ -x $dir/initdb && -x $dir/pg_ctl ]] && pg_bin=$dir
  done
  [[ -n $pg_bin ]] || return 1
  if ((EUID == 0)); then
    getent passwd postgres >/dev/null || return 1
    pg_as=(setpriv --reuid=postgres --regid=postgres --init-groups)
  fi
}

pg_init() {
  pg_dir=$1
  mkdir -p "$pg_dir"
  ((EUID == 0)) && chown postgres: "$pg_dir"
  "${pg_as[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U errorlog --auth=trust -E UTF8 --locale=C.UTF-8 \
    >"$pg_dir/initdb.log" 2>&1 || { cat "$pg_dir/initdb.log"; return 1; }
  export PGUSER=errorlog PGDATABASE=postgres PGHOST=127.0.0.1
}

# A port no one listens on now: taken at random from the dynamic range and
# tried with bash's /dev/tcp.
pg_free_port() {
  local port try
  for try in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return 0; }
  done
  return 1
}

# Starts the server, on the port it had before if it ran already; waits
# (at most a minute) until it takes connections. Its dynamic shared memory
# is kept in files of its data folder, not in /dev/shm, where a server the
# test kills would leave its segments behind.
pg_start() {
  local try
  for try in 1 2 3 4 5; do
    [[ -n $pg_port ]] || pg_port=$(pg_free_port) || return 1
    export PGPORT=$pg_port
    if "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 60 \
         -o "-k $pg_dir -c listen_addresses=127.0.0.1 -p $pg_port -c dynamic_shared_memory_type=mmap" \
         start >/dev/null 2>&1; then
      pg_wait_ready && return 0
    fi
    # Someone took the port meanwhile: another one, unless it was this
    # server's from before.
    [[ -n ${pg_fixed_port:-} ]] && break
    pg_port=
  done
  cat "$pg_dir/server.log" 2>/dev/null
  return 1
}

pg_wait_ready() {
  local i
  for i in $(seq 600); do
    "$pg_bin/pg_isready" -q -h 127.0.0.1 -p "$pg_port" && return 0
    sleep 0.1
  done
  return 1
}

pg_stop() {
  [[ -n $pg_dir && -f $pg_dir/data/postmaster.pid ]] || return 0
  "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m fast -w -t 60 stop >/dev/null 2>&1
}

# psql with no rc file, stopping at the first error, tuples only.
pg_sql() { psql -X -q -v ON_ERROR_STOP=1 -At "$@"; }

# pg_with_schema FOLDER SCHEMA: a cluster in FOLDER, started, holding the
# tables of SCHEMA; the test ends (FAIL) when any of it cannot be done.
pg_with_schema() {
  pg_init "$1" || { echo "FAIL: initdb"; exit 1; }
  pg_start || { echo "FAIL: the server did not start"; exit 1; }
  pg_sql -f "$2" >/dev/null || { echo "FAIL: the schema"; exit 1; }
}
