#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the hall's tests and measurements. It
# listens only on a Unix socket inside its own folder (no TCP at all), runs
# with fsync off, and is removed whole when stopped; it never touches any other
# cluster on the machine.
#   pgcluster.sh start DIR       initdb into DIR (made if missing) and start it
#   pgcluster.sh createdb DIR NAME   a new database; prints its URL
#   pgcluster.sh url DIR [NAME]  the URL of database NAME (default postgres)
#   pgcluster.sh restart DIR     stop and start again (the same data)
#   pgcluster.sh halt DIR        stop it, keeping the data (for restart)
#   pgcluster.sh stop DIR        stop it and remove DIR
#   pgcluster.sh begin FILE      start one in a new temporary folder and write
#                                that folder's path into FILE (a test run's
#                                shared cluster; prints a SKIP line and leaves
#                                FILE absent where the programs are missing)
#   pgcluster.sh end FILE        stop the cluster FILE names; remove FILE
# Exits 77 with one "SKIP:" line when the PostgreSQL server programs cannot be
# found. PostgreSQL refuses to run as root, so as root the server runs as the
# unprivileged user "nobody" and DIR is handed to it.
set -euo pipefail

die() {
  echo "pgcluster: $*" >&2
  exit 1
}

# The server programs: $VEXALOID_PGBIN, else pg_config's folder, else the
# newest Debian version.
pgbin() {
  local dir=${VEXALOID_PGBIN:-}
  if [ -n "$dir" ]; then
    :
  elif command -v pg_config >/dev/null; then
    dir=$(pg_config --bindir 2>/dev/null || true)
  fi
  if [ -z "${VEXALOID_PGBIN:-}" ] && { [ -z "$dir" ] || [ ! -x "$dir/initdb" ]; }; then
    dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
  fi
  if [ -z "$dir" ] || [ ! -x "$dir/initdb" ] || [ ! -x "$dir/pg_ctl" ]; then
    echo "SKIP: the PostgreSQL server programs (initdb, pg_ctl) are not installed"
    exit 77
  fi
  echo "$dir"
}

# COMMAND...: runs a server program as the cluster's owner, from DIR (the
# caller's folder may be closed to that user).
asowner() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd "$dir" && exec setpriv --reuid=nobody --regid=nogroup --clear-groups "$@")
  else
    (cd "$dir" && exec "$@")
  fi
}

[ $# -ge 2 ] || die "usage: pgcluster.sh start|createdb|url|restart|halt|stop DIR [NAME]"
cmd=$1
dir=$2
case "$cmd" in
begin)
  # A cluster an interrupted run left behind is stopped first.
  [ -f "$dir" ] && bash "${BASH_SOURCE[0]}" end "$dir"
  where=$(mktemp -d "${TMPDIR:-/tmp}/vexaloid-pg-XXXXXX")
  status=0
  bash "${BASH_SOURCE[0]}" start "$where" || status=$?
  if [ "$status" -ne 0 ]; then
    rm -rf "$where"
    [ "$status" -eq 77 ] && exit 0
    exit "$status"
  fi
  echo "$where" >"$dir"
  echo "PostgreSQL test cluster in $where"
  exit 0
  ;;
end)
  [ -f "$dir" ] || exit 0
  bash "${BASH_SOURCE[0]}" stop "$(cat "$dir")"
  rm -f "$dir"
  exit 0
  ;;
esac
# The URL form libpq takes for a socket folder; the user is fixed at initdb.
url() { echo "postgresql:///${1:-postgres}?host=$dir&port=$(cat "$dir/port")&user=vexhall"; }

startserver() {
  local bin=$1
  if ! asowner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
    -o "-k $dir -p $(cat "$dir/port") -c listen_addresses='' -c fsync=off -c max_connections=200" \
    start >/dev/null; then
    tail -20 "$dir/server.log" >&2 || true
    die "the server did not start (log above)"
  fi
}

case "$cmd" in
start)
  bin=$(pgbin) || { echo "$bin"; exit 77; }
  mkdir -p "$dir"
  # The port names the socket file only; a random one keeps two clusters'
  # shared-memory keys apart.
  echo $((20000 + RANDOM % 20000)) >"$dir/port"
  [ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$dir"
  chmod 0700 "$dir"
  asowner test -w "$dir" 2>/dev/null || die "$dir is closed to nobody (a parent folder is private)"
  asowner "$bin/initdb" -D "$dir/data" -U vexhall --auth=trust --no-sync -E UTF8 \
    --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; die "initdb failed"; }
  startserver "$bin"
  ;;
createdb)
  [ $# -eq 3 ] || die "usage: pgcluster.sh createdb DIR NAME"
  bin=$(pgbin) || { echo "$bin"; exit 77; }
  "$bin/psql" -q -X -v ON_ERROR_STOP=1 "$(url)" -c "CREATE DATABASE \"$3\"" >/dev/null
  url "$3"
  ;;
url) url "${3:-postgres}" ;;
restart)
  bin=$(pgbin) || { echo "$bin"; exit 77; }
  asowner "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 30 stop >/dev/null 2>&1 || true
  startserver "$bin"
  ;;
halt)
  bin=$(pgbin) || { echo "$bin"; exit 77; }
  asowner "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 30 stop >/dev/null
  ;;
stop)
  if [ -d "$dir/data" ]; then
    bin=$(pgbin) || { echo "$bin"; exit 77; }
    asowner "$bin/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*) die "unknown command: $cmd" ;;
esac
