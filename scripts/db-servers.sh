# Throw-away PostgreSQL 15 and MariaDB 10.11 servers from Debian, in the
# folder $work (no network, unprivileged users), stopped and removed with it
# when the sourcing script ends. Sourced by scripts/check-databases.sh and
# bench/db_benchmark.sh; start_servers starts both and defines pg and my.
pgbin=/usr/lib/postgresql/15/bin
pg_started=0 my_pid=

# Servers refuse to run as root; as any other user they run as that user.
as() {
  local user=$1
  shift
  if ((EUID == 0)); then runuser -u "$user" -- "$@"; else "$@"; fi
}
pg_user=postgres my_user=mysql
((EUID == 0)) || pg_user=$(id -un) my_user=$(id -un)

cleanup() {
  # A subshell of the sourcing script that a signal ends runs the trap too:
  # only the script itself stops the servers.
  [[ $BASHPID == "$$" ]] || return 0
  if ((pg_started)); then
    as "$pg_user" "$pgbin/pg_ctl" -D "$work/pg/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  if [[ -n "$my_pid" ]]; then
    mariadb-admin --no-defaults -S "$work/my/sock" -uroot shutdown >/dev/null 2>&1 || kill "$my_pid" 2>/dev/null || true
    wait "$my_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

start_servers() {
  mkdir "$work/pg" "$work/my"
  chown "$pg_user" "$work/pg"
  chown "$my_user" "$work/my"
  as "$pg_user" "$pgbin/initdb" -D "$work/pg/data" -E UTF8 --locale=C -A trust -U postgres >"$work/pg/initdb.log" 2>&1
  as "$pg_user" "$pgbin/pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w \
    -o "-k $work/pg -c listen_addresses='' -c fsync=off -c synchronous_commit=off" start >/dev/null
  pg_started=1
  as "$my_user" mariadb-install-db --no-defaults --datadir="$work/my/data" --auth-root-authentication-method=normal \
    --skip-test-db >"$work/my/install.log" 2>&1
  as "$my_user" mariadbd --no-defaults --datadir="$work/my/data" --socket="$work/my/sock" --skip-networking \
    --pid-file="$work/my/pid" --log-error="$work/my/error.log" --character-set-server=utf8mb4 \
    --collation-server=utf8mb4_bin --innodb-flush-log-at-trx-commit=0 --skip-log-bin --local-infile=1 \
    2>"$work/my/stderr.log" &
  my_pid=$!
  for _ in $(seq 60); do
    mariadb-admin --no-defaults -S "$work/my/sock" -uroot ping >/dev/null 2>&1 && break
    sleep 0.5
  done
  mariadb --no-defaults -S "$work/my/sock" -uroot -e "CREATE DATABASE r"
}

pg() { PGCLIENTENCODING=$1 PGOPTIONS='-c client_min_messages=warning' "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -h "$work/pg" -U postgres -d postgres "${@:2}"; }
my() { mariadb --no-defaults -S "$work/my/sock" -uroot --default-character-set="$1" "${@:2}"; }
