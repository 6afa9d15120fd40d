#!/usr/bin/env bash
# Loading a report into PostgreSQL 15 and MariaDB 10.11 (throw-away servers,
# scripts/db-servers.sh), three ways in the same run:
#   --db      rastolin-convert --no-files --db URL REPORT (rows streamed)
#   bulk      the result file through the database's own bulk loader
#             (psql "\copy … csv header", LOAD DATA LOCAL INFILE); the
#             conversion that wrote the file is not counted
#   script    the SQL script through the client in one transaction
#             (psql --single-transaction -f, mariadb with autocommit off)
#   bash bench/db_benchmark.sh [SIZE_MB]   (default 200)
# --db and bulk run in rounds (BENCH_ROUNDS, default 3), one after the
# other in each, the script once (BENCH_SCRIPT_ROUNDS, default 1: it is the
# slow one). Prints each time and --db against bulk (best against best, and
# the median of the rounds' own ratios) and script against --db.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build"
mb=${1:-200}
rounds=${BENCH_ROUNDS:-3}
script_rounds=${BENCH_SCRIPT_ROUNDS:-1}
for tool in generate_report rastolin-convert; do
  [[ -x "$build/$tool" ]] || { echo "build first: bash scripts/test.sh" >&2; exit 1; }
done
bash "$repo/scripts/ensure-packages.sh" postgresql-15 mariadb-server mariadb-client
export LC_ALL=C
work=$(mktemp -d "${TMPDIR:-/tmp}/rastolin-dbbench.XXXXXX")
chmod 755 "$work"
# shellcheck source=../scripts/db-servers.sh
source "$repo/scripts/db-servers.sh"
start_servers

report="$work/r.lst"
"$build/generate_report" "$report" "$mb" 1 >/dev/null
"$build/rastolin-convert" -q --sql standard --create-table -o "$work/pg.txt" "$report"
"$build/rastolin-convert" -q --sql mysql --create-table -o "$work/my.txt" "$report"
rows=$(($(wc -l <"$work/pg.txt") - 1))
# The scripts without their CREATE TABLE, which each load makes first.
tail -n +2 "$work/pg.sql" >"$work/pg.body.sql"
tail -n +2 "$work/my.sql" >"$work/my.body.sql"
printf 'Rastolin database loads, %s, %s cores, report of %s MB, %s rows\n' "$(date -u +%Y-%m-%d)" "$(nproc)" "$mb" "$rows"

seconds() { # command...: wall seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/err" || { echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}
create_pg() { pg WIN1252 -c 'DROP TABLE IF EXISTS "ABR33a"' -c "$(head -1 "$work/pg.sql")"; }
create_my() { my latin1 r -e "DROP TABLE IF EXISTS ABR33a; $(head -1 "$work/my.sql")"; }
count() { if [[ $1 == pg ]]; then pg UTF8 -At -c 'SELECT count(*) FROM "ABR33a"'; else my utf8mb4 -N -B r -e 'SELECT count(*) FROM ABR33a'; fi; }

run_pg() { # way
  case $1 in
  db) pg UTF8 -c 'DROP TABLE IF EXISTS "ABR33a"'
    seconds "$build/rastolin-convert" -q --no-files --db "postgresql://postgres@/postgres?host=$work/pg" "$report" ;;
  bulk) create_pg
    seconds pg WIN1252 -c "\\copy \"ABR33a\" from '$work/pg.txt' csv header" ;;
  script) create_pg
    seconds pg WIN1252 --single-transaction -f "$work/pg.body.sql" ;;
  esac
}
run_my() { # way
  case $1 in
  db) my utf8mb4 r -e 'DROP TABLE IF EXISTS ABR33a'
    seconds "$build/rastolin-convert" -q --no-files --db "mariadb://root@/r?socket=$work/my/sock" "$report" ;;
  bulk) create_my
    seconds my latin1 --local-infile=1 r -e "LOAD DATA LOCAL INFILE '$work/my.txt' INTO TABLE ABR33a CHARACTER SET latin1
      FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"' ESCAPED BY '' LINES TERMINATED BY '\\r\\n' IGNORE 1 LINES" ;;
  script) create_my
    seconds my latin1 r -e "SET autocommit = 0; source $work/my.body.sql; COMMIT;" ;;
  esac
}

for engine in pg my; do
  name=PostgreSQL
  [[ $engine == my ]] && name=MariaDB
  printf '\n%s\n' "$name"
  db=() bulk=() script=()
  for ((round = 1; round <= rounds; ++round)); do
    t=$(run_$engine db); db+=("$t")
    [[ $(count $engine) == "$rows" ]] || { echo "--db loaded $(count $engine) rows, not $rows" >&2; exit 1; }
    t=$(run_$engine bulk); bulk+=("$t")
    [[ $(count $engine) == "$rows" ]] || { echo "bulk loaded $(count $engine) rows, not $rows" >&2; exit 1; }
    printf '  round %d: --db %6.2f s   bulk loader %6.2f s\n' "$round" "${db[-1]}" "${bulk[-1]}"
  done
  for ((round = 1; round <= script_rounds; ++round)); do
    t=$(run_$engine script); script+=("$t")
    [[ $(count $engine) == "$rows" ]] || { echo "script loaded $(count $engine) rows, not $rows" >&2; exit 1; }
    printf '  script through the client: %6.2f s\n' "${script[-1]}"
  done
  awk -v db="${db[*]}" -v bulk="${bulk[*]}" -v script="${script[*]}" -v mb="$mb" 'function min(a, n,  i, m) { m = a[1]; for (i = 2; i <= n; i++) if (a[i] < m) m = a[i]; return m }
    function median(a, n,  i, j, t) { for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    BEGIN { n = split(db, d, " "); split(bulk, b, " "); s = split(script, sc, " ")
      for (i = 1; i <= n; i++) r[i] = d[i] / b[i]
      printf "  --db best %.2f s (%.0f MB/s), bulk loader best %.2f s, script best %.2f s\n", min(d, n), mb / min(d, n), min(b, n), min(sc, s)
      printf "  --db / bulk loader: %.2f x best against best, %.2f x median of the rounds\n", min(d, n) / min(b, n), median(r, n)
      printf "  script / --db: %.1f x\n", min(sc, s) / min(d, n) }'
done
