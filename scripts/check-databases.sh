#!/usr/bin/env bash
# Proves the SQL scripts on real servers: PostgreSQL 15 and MariaDB 10.11 from
# Debian, started here as throw-away instances in a temporary folder (no
# network, unprivileged users), then stopped and removed.
#
#   scripts/check-databases.sh [REPORT...]
#
# Converts every report given and a report of hostile values with
# rastolin-convert, in each SQL form and in code page 1252 and UTF-8, loads the
# converter's scripts in each form a server reads, and checks that a canary
# table survives and that every stored value equals the converter's result file
# byte for byte. The default form must be refused exactly where a backslash
# stands right before a quote. The hostile values are also loaded as the forms
# module writes them alone, the default form included.
#   PostgreSQL: the standard form.
#   MariaDB:    the MySQL form as MariaDB comes; the default form with
#               NO_BACKSLASH_ESCAPES; the standard form with ANSI_QUOTES and
#               NO_BACKSLASH_ESCAPES.
#   SQLite:     the default and the standard form (the sqlite3 shell).
# It also checks that every MariaDB reserved word of the name rule fails bare
# in MariaDB and that every other MariaDB keyword loads bare.
set -euo pipefail
export LC_ALL=C
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${RASTOLIN_BUILD_DIR:-$repo/build}"
bash "$repo/scripts/ensure-packages.sh" postgresql-15 mariadb-server mariadb-client sqlite3
fixture="$build/rastolin_sql_fixture" convert="$build/rastolin-convert"
[[ -x "$fixture" && -x "$convert" ]] || cmake --build "$build" --target rastolin_sql_fixture rastolin-convert >/dev/null

work=$(mktemp -d /tmp/rastolin-db-XXXXXX)
chmod 755 "$work"
pgbin=/usr/lib/postgresql/15/bin
pg_started=0 my_pid=
failures=0

# Servers refuse to run as root; as any other user they run as that user.
as() {
  local user=$1
  shift
  if ((EUID == 0)); then runuser -u "$user" -- "$@"; else "$@"; fi
}
pg_user=postgres my_user=mysql
((EUID == 0)) || pg_user=$(id -un) my_user=$(id -un)

cleanup() {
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

pass() { echo "  ok    $*"; }
fail() {
  echo "  FEHLER $*"
  failures=$((failures + 1))
}

"$fixture" scripts "$work/sql"
mkdir "$work/reports"
hostile_rows=$("$fixture" report "$work/reports/Sonder.lst")

echo "== Berichte umwandeln"
for report in "$@" "$work/reports/Sonder.lst"; do
  base=$(basename "$report")
  base=${base%%.*}
  for cs in ANSI UTF-8; do
    set=${base}_$( [[ $cs == ANSI ]] && echo ansi || echo utf8)
    forms=""
    for form in default mysql standard; do
      mkdir -p "$work/conv/$form"
      # The same result name in each form, so that the DVN column agrees.
      out="$work/conv/$form/$set.txt"
      status=0
      "$convert" -q --create-table --sql "$form" --charset "$cs" -o "$out" "$report" 2>"$work/convert.log" || status=$?
      if [[ $form == default ]] && grep -q '\\"' "$out" 2>/dev/null; then
        # The default form writes each row as it stands in the result file.
        if ((status == 1)) && [[ ! -e "${out%.txt}.sql" ]] && grep -q Backslash "$work/convert.log"; then
          pass "$set: Form default verweigert (Backslash vor Anführungszeichen), Ergebnis geschrieben"
        else
          fail "$set: Form default nicht verweigert (Status $status)"
        fi
        continue
      fi
      if ((status != 0)); then
        fail "$set: Form $form mit Status $status: $(head -c 300 "$work/convert.log")"
        continue
      fi
      cp "${out%.txt}.sql" "$work/sql/$set.$form.sql"
      forms+=${forms:+,}$form
    done
    for form in default standard; do
      if ! cmp -s "$work/conv/mysql/$set.txt" "$work/conv/$form/$set.txt"; then
        fail "$set: Ergebnisdatei der Form $form weicht ab"
      fi
    done
    "$fixture" expected "$work/sql" "$set" "$cs" "$forms" "$work/conv/mysql/$set.txt"
    echo "  $set: $(($(wc -l <"$work/sql/$set.expected"))) Zeilen, Formen $forms"
  done
done
grep -q '^Sonder_ansi .* mysql,standard$' "$work/sql/sets" || fail "Sonderwerte: nicht genau die Formen mysql und standard geschrieben"
for set in Sonder_ansi Sonder_utf8; do
  # Every hostile row must reach the result file, or the check proves less than it says.
  n=$(wc -l <"$work/sql/$set.expected")
  if ((n == hostile_rows)); then pass "$set: alle $n Zeilen der Sonderwerte im Ergebnis"; else fail "$set: $n von $hostile_rows Zeilen im Ergebnis"; fi
done
chmod -R a+rX "$work/sql"

echo "== Server starten"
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
  --collation-server=utf8mb4_bin --innodb-flush-log-at-trx-commit=0 --skip-log-bin 2>"$work/my/stderr.log" &
my_pid=$!
for _ in $(seq 60); do
  mariadb-admin --no-defaults -S "$work/my/sock" -uroot ping >/dev/null 2>&1 && break
  sleep 0.5
done
echo "  $("$pgbin/postgres" --version), $(mariadbd --version | awk '{print $1, $2, $3}')"

pg() { PGCLIENTENCODING=$1 PGOPTIONS='-c client_min_messages=warning' "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -h "$work/pg" -U postgres -d postgres "${@:2}"; }
my() { mariadb --no-defaults -S "$work/my/sock" -uroot --default-character-set="$1" "${@:2}"; }
mariadb --no-defaults -S "$work/my/sock" -uroot -e "CREATE DATABASE r"

# Each stored row as the hex of its values, in the code page of the file.
select_pg() { # columns charset
  local sql="" c
  IFS=, read -ra cols <<<"$1"
  for c in "${cols[@]}"; do sql+="${sql:+, }upper(encode(convert_to(\"$c\", '$2'), 'hex'))"; done
  echo "SELECT concat_ws(',', $sql) FROM \"ABR33a\""
}
select_my() { # columns charset
  local sql="" c
  IFS=, read -ra cols <<<"$1"
  for c in "${cols[@]}"; do sql+="${sql:+, }HEX(CONVERT(\`$c\` USING $2))"; done
  echo "SELECT CONCAT_WS(',', $sql) FROM \`ABR33a\`"
}

select_lite() { # columns
  local sql="" c
  IFS=, read -ra cols <<<"$1"
  for c in "${cols[@]}"; do sql+="${sql:+ || ',' || }hex(\"$c\")"; done
  echo "SELECT $sql FROM \"ABR33a\""
}

# load_and_compare SERVER SET FORM [SQL_MODE]: prints ok or the reason.
load_and_compare() {
  local server=$1 set=$2 form=$3 mode=${4:-} enc columns file="$work/sql/$2.$3.sql" got="$work/got"
  enc=$(awk -v s="$set" '$1 == s {print $2}' "$work/sql/sets")
  columns=$(cat "$work/sql/$set.columns")
  if [[ $server == lite ]]; then
    local db="$work/lite.db"
    rm -f "$db"
    sqlite3 "$db" "CREATE TABLE canary (v TEXT); INSERT INTO canary VALUES ('lebt')"
    { echo 'PRAGMA synchronous = OFF;'; cat "$file"; } | sqlite3 -bail "$db" >"$work/load.log" 2>&1 ||
      { echo "Laden: $(head -c 300 "$work/load.log")"; return; }
    [[ $(sqlite3 "$db" 'SELECT v FROM canary' 2>&1) == lebt ]] || { echo "canary fehlt"; return; }
    sqlite3 "$db" "$(select_lite "$columns")" | sort >"$got"
  elif [[ $server == pg ]]; then
    local cs=WIN1252
    [[ $enc == utf8 ]] && cs=UTF8
    pg "$cs" -c 'DROP TABLE IF EXISTS "ABR33a"; DROP TABLE IF EXISTS canary; CREATE TABLE canary (v text);' \
      -c "INSERT INTO canary VALUES ('lebt')"
    pg "$cs" -f "$file" >"$work/load.log" 2>&1 || { echo "Laden: $(head -c 300 "$work/load.log")"; return; }
    [[ $(pg "$cs" -At -c 'SELECT v FROM canary') == lebt ]] || { echo "canary fehlt"; return; }
    pg "$cs" -At -c "$(select_pg "$columns" "$cs")" | sort >"$got"
  else
    local cs=latin1
    [[ $enc == utf8 ]] && cs=utf8mb4
    my "$cs" r -e "DROP TABLE IF EXISTS ABR33a, canary; CREATE TABLE canary (v TEXT); INSERT INTO canary VALUES ('lebt')"
    my "$cs" --init-command="SET SESSION sql_mode = CONCAT(@@sql_mode, '$mode')" r <"$file" >"$work/load.log" 2>&1 ||
      { echo "Laden: $(head -c 300 "$work/load.log")"; return; }
    [[ $(my "$cs" -N -B r -e 'SELECT v FROM canary' 2>&1) == lebt ]] || { echo "canary fehlt"; return; }
    my "$cs" -N -B -r r -e "$(select_my "$columns" "$cs")" | sort >"$got"
  fi
  if cmp -s "$got" "$work/sql/$set.expected"; then
    echo ok
  else
    echo "Werte weichen ab: $(diff "$work/sql/$set.expected" "$got" | head -3 | tr '\n' ' ')"
  fi
}

check() { # label, then the arguments of load_and_compare
  local label=$1 r
  shift
  r=$(load_and_compare "$@")
  if [[ $r == ok ]]; then pass "$label"; else fail "$label: $r"; fi
}

while read -r set enc forms; do
  echo "== $set ($enc)"
  if [[ ,$forms, == *,standard,* ]]; then
    check "PostgreSQL, Form standard" pg "$set" standard
    check "SQLite, Form standard" lite "$set" standard
    check "MariaDB, Form standard mit ANSI_QUOTES,NO_BACKSLASH_ESCAPES" my "$set" standard ,ANSI_QUOTES,NO_BACKSLASH_ESCAPES
  fi
  if [[ ,$forms, == *,mysql,* ]]; then check "MariaDB, Form mysql" my "$set" mysql; fi
  if [[ ,$forms, == *,default,* ]]; then
    check "SQLite, Form default" lite "$set" default
    check "MariaDB, Form default mit NO_BACKSLASH_ESCAPES" my "$set" default ,NO_BACKSLASH_ESCAPES
  fi
done <"$work/sql/sets"

# The check can tell a wrong load: these forms must not survive the hostile values.
echo "== Gegenproben (müssen scheitern)"
for probe in "pg hostile_ansi default" "my injection default" "my hostile_ansi standard ,ANSI_QUOTES" \
  "my Sonder_ansi standard ,ANSI_QUOTES" "my Sonder_utf8 mysql ,NO_BACKSLASH_ESCAPES" "lite Sonder_ansi mysql"; do
  # shellcheck disable=SC2086
  r=$(load_and_compare $probe | tr -s '\n ' ' ')
  if [[ $r == ok ]]; then fail "$probe lädt genau, sollte aber scheitern"; else pass "$probe: ${r:0:100}"; fi
done

echo "== Reservierte Wörter in MariaDB"
"$fixture" words >"$work/words"
awk '{printf "CREATE TEMPORARY TABLE k%d (%s TEXT); INSERT INTO k%d (%s) VALUES (\"x\");\n", NR, $1, NR, $1}' \
  "$work/words" >"$work/words.sql"
my utf8mb4 --force r <"$work/words.sql" 2>&1 | sed -n 's/^ERROR [0-9]* ([0-9A-Z]*) at line \([0-9]*\): .*/\1/p' | sort -un >"$work/failed"
if cmp -s "$work/failed" <(seq "$(wc -l <"$work/words")"); then
  pass "alle $(wc -l <"$work/words") Wörter der Liste scheitern ohne Anführungszeichen"
else
  fail "ohne Fehler geladen: $(comm -23 <(seq "$(wc -l <"$work/words")" | sort) <(sort "$work/failed") |
    while read -r n; do sed -n "${n}p" "$work/words"; done | tr '\n' ' ')"
fi
my utf8mb4 -N -B r -e "SELECT word FROM information_schema.keywords" | grep -E '^[A-Za-z_][A-Za-z0-9_]*$' |
  sort -u | comm -23 - <(sort "$work/words") >"$work/others"
awk '{printf "CREATE TEMPORARY TABLE o%d (%s TEXT); INSERT INTO o%d (%s) VALUES (\"x\");\n", NR, $1, NR, $1}' \
  "$work/others" >"$work/others.sql"
my utf8mb4 --force r <"$work/others.sql" 2>&1 | sed -n 's/^ERROR [0-9]* ([0-9A-Z]*) at line \([0-9]*\): .*/\1/p' | sort -un >"$work/failed"
if [[ ! -s "$work/failed" ]]; then
  pass "alle $(wc -l <"$work/others") übrigen Schlüsselwörter laden ohne Anführungszeichen"
else
  fail "reserviert, aber nicht auf der Liste: $(while read -r n; do sed -n "${n}p" "$work/others"; done <"$work/failed" | tr '\n' ' ')"
fi

if ((failures)); then
  echo "== $failures Prüfungen fehlgeschlagen"
  exit 1
fi
echo "== alle Prüfungen bestanden"
