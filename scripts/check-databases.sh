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
#   DuckDB:     the standard form in UTF-8 (the engine from npm, pinned in
#               tests/duckdb, through its Node.js binding).
# It also checks that every MariaDB reserved word of the name rule fails bare
# in MariaDB and that every other MariaDB keyword loads bare, and runs the
# table of load cases of every engine (tests/load/EngineTest.cpp) against
# the servers.
set -euo pipefail
export LC_ALL=C
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${RASTOLIN_BUILD_DIR:-$repo/build}"
bash "$repo/scripts/ensure-packages.sh" postgresql-15 mariadb-server mariadb-client sqlite3
command -v npm >/dev/null || bash "$repo/scripts/ensure-packages.sh" nodejs npm
(cd "$repo/tests/duckdb" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
duck() { node "$repo/tests/duckdb/load.mjs" "$@"; }
fixture="$build/rastolin_sql_fixture" convert="$build/rastolin-convert"
engines="$build/rastolin_sql_tests"
[[ -x "$fixture" && -x "$convert" && -x "$engines" ]] ||
  cmake --build "$build" --target rastolin_sql_fixture rastolin-convert rastolin_sql_tests >/dev/null

work=$(mktemp -d /tmp/rastolin-db-XXXXXX)
chmod 755 "$work"
failures=0
# shellcheck source=db-servers.sh
source "$repo/scripts/db-servers.sh"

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
start_servers
echo "  $("$pgbin/postgres" --version), $(mariadbd --version | awk '{print $1, $2, $3}')"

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
  if [[ $server == duck ]]; then
    local db="$work/duck.db"
    rm -f "$db" "$db.wal"
    duck "$db" <(echo "CREATE TABLE canary (v TEXT); INSERT INTO canary VALUES ('lebt');")
    duck "$db" "$file" >"$work/load.log" 2>&1 || { echo "Laden: $(head -c 300 "$work/load.log")"; return; }
    [[ $(duck "$db" -c 'SELECT v FROM canary' 2>&1) == lebt ]] || { echo "canary fehlt"; return; }
    duck "$db" -c "$(select_lite "$columns")" | sort >"$got"
  elif [[ $server == lite ]]; then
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
    [[ $enc == utf8 ]] && check "DuckDB, Form standard" duck "$set" standard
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
  "my Sonder_ansi standard ,ANSI_QUOTES" "my Sonder_utf8 mysql ,NO_BACKSLASH_ESCAPES" "lite Sonder_ansi mysql" \
  "duck Sonder_utf8 mysql"; do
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

# --- Loads with --db: the converter's own connection, one transaction each.
pgurl="postgresql://postgres@/postgres?host=$work/pg"
myurl="mariadb://root@/r?socket=$work/my/sock"
# The one table of load cases (tests/load/EngineTest.cpp), every row on
# every engine: none may be skipped here.
echo "== Ladefälle auf jeder Datenbank"
if RASTOLIN_TEST_POSTGRESQL="$pgurl" RASTOLIN_TEST_MARIADB="$myurl" \
  "$engines" --gtest_filter='Each/Engines.*' >"$work/engines.log" 2>&1 && ! grep -q '^\[  SKIPPED' "$work/engines.log"; then
  pass "$(grep -o '[0-9]* tests from 1 test suite ran' "$work/engines.log" | cut -d' ' -f1) Ladefälle auf SQLite, PostgreSQL und MariaDB"
else
  fail "Ladefälle: $(grep -E '^\[  (FAILED|SKIPPED) ' "$work/engines.log" | head -5 | tr '\n' ' ')"
fi

echo "== Laden mit --db"
mkdir -p "$work/db" && chmod 755 "$work/db"
# A report of typed values: thousands dots, trailing minus, two-digit years,
# a leap day, empty values; and one with a value of 100 KB.
printf 'ANFANG\r\nNR     BETRAG       DATUM      NAME\r\n' >"$work/reports/Typen.lst"
awk 'BEGIN {
  split("1.234,56-|980,00|7,1|0,00-|12.345.678,90||+3,5|250", b, "|")
  split("31.12.26|29.02.2024|2026-12-31||01.01.69|31.12.26|15.06.1999|29.02.2000", d, "|")
  for (i = 1; i <= 400; i++) printf "%-6d %-12s %-10s Name %d\r\n", i * 7, b[(i % 8) + 1], d[(i % 8) + 1], i
  printf "ENDE\r\n" }' >>"$work/reports/Typen.lst"
printf 'ANFANG\r\nNR NAME\r\n1  kurz\r\n2  %s\r\nENDE\r\n' "$(head -c 102400 /dev/zero | tr '\0' 'x')" \
  >"$work/reports/Lang.lst"

db_reset() { # engine: the canary, and no table ABR33a
  case $1 in
  pg) pg UTF8 -c 'DROP TABLE IF EXISTS "ABR33a"; DROP TABLE IF EXISTS canary; CREATE TABLE canary (v text);' \
    -c "INSERT INTO canary VALUES ('lebt')" ;;
  my) my utf8mb4 r -e "DROP TABLE IF EXISTS ABR33a, canary; CREATE TABLE canary (v TEXT); INSERT INTO canary VALUES ('lebt')" ;;
  lite) rm -f "$work/db/lite.db" && sqlite3 "$work/db/lite.db" "CREATE TABLE canary (v TEXT); INSERT INTO canary VALUES ('lebt')" ;;
  esac
}
db_url() { case $1 in pg) echo "$pgurl" ;; my) echo "$myurl" ;; lite) echo "sqlite:$work/db/lite.db" ;; esac; }
db_query() { # engine charset sql: rows with | between values
  case $1 in
  pg) pg "$2" -At -c "$3" ;;
  my) my "$2" -N -B -r r -e "$3" | tr '\t' '|' ;;
  lite) sqlite3 "$work/db/lite.db" "$3" ;;
  duck) duck "$work/db/duck.db" -c "$3" ;;
  esac
}
db_canary() { [[ $(db_query "$1" UTF8 'SELECT v FROM canary' 2>&1) == lebt ]]; }
pg_cs() { [[ $1 == UTF-8 ]] && echo UTF8 || echo WIN1252; }
my_cs() { [[ $1 == UTF-8 ]] && echo utf8mb4 || echo latin1; }
name_q() { [[ $1 == my ]] && echo "\`$2\`" || echo "\"$2\""; }

# Sums of the numeric columns and counts per date of the date columns, from
# the result file as the schema types it, and from the database. Row k of
# the schema is column k + 2 of the result, after Sel and DVN.
typed_columns() { # result schema: "name type scale" per typed column
  paste -d' ' <(head -1 "$1" | tr -d '\r' | tr ',' '\n' | tail -n +3) \
    <(tail -n +2 "$2" | gawk -v FPAT='[^,]*|"([^"]|"")*"' '{ t = $4; gsub(/"/, "", t)
        if (match(t, /^decimal\([0-9]+,([0-9]+)\)$/, m)) print "decimal", m[1]; else print t, 0 }') |
    grep -v ' text 0$' || true
}
typed_figures_file() { # result schema
  gawk -v FPAT='"([^"]|"")*"' -v types="$(typed_columns "$1" "$2")" '
    BEGIN { n = split(types, l, "\n"); for (i = 1; i <= n; i++) { split(l[i], f, " "); t[f[1]] = f[2]; sc[f[1]] = f[3] } }
    NR == 1 { sub(/\r$/, ""); split($0, names, ","); next }
    { for (i = 3; i <= NF; i++) { c = names[i]; if (!(c in t)) continue; v = substr($i, 2, length($i) - 2); if (v == "") continue
        if (t[c] == "date") { if (v !~ /-/) { split(v, p, "."); y = p[3]; if (length(y) == 2) y += (y >= 69 ? 1900 : 2000); v = sprintf("%04d-%02d-%02d", y, p[2], p[1]) }; cnt[c "|" v]++ }
        else { neg = v ~ /^-|-$/; gsub(/[-+.]/, "", v); sub(/,/, ".", v); sum[c] += neg ? -v : v } } }
    END { for (c in t) if (t[c] != "date") printf "sum|%s|%.*f\n", c, sc[c], sum[c]
          for (k in cnt) printf "date|%s|%d\n", k, cnt[k] }' "$1" | sort
}
typed_figures_db() { # engine result schema
  local engine=$1 col type scale q t
  t=$(name_q "$engine" ABR33a)
  while read -r col type scale; do
    q=$(name_q "$engine" "$col")
    if [[ $type == date ]]; then
      db_query "$engine" UTF8 "SELECT $q, count(*) FROM $t WHERE $q IS NOT NULL GROUP BY $q" | sed "s/^/date|$col|/"
    elif [[ $engine == lite ]]; then
      db_query lite UTF8 "SELECT printf('%.${scale}f', total($q)) FROM $t" | sed "s/^/sum|$col|/"
    else
      db_query "$engine" UTF8 "SELECT coalesce(round(sum($q), $scale), 0) FROM $t" | sed "s/^/sum|$col|/"
    fi
  done < <(typed_columns "$2" "$3") | sort
}

db_check() { # engine report charset typed(0/1)
  local engine=$1 report=$2 cs=$3 typed=$4 base set out r columns
  base=$(basename "$report" .lst)
  set="db_${base}_$engine$typed"
  out="$work/db/$set.txt"
  db_reset "$engine"
  # The standard form carries every hostile value; the default form refuses some.
  local opts=(-q --sql standard --charset "$cs" -o "$out" --db "$(db_url "$engine")")
  ((typed)) && opts+=(--types --schema "$work/db/$set.schema")
  if ! "$convert" "${opts[@]}" "$report" 2>"$work/db/log"; then
    echo "Laden: $(head -c 300 "$work/db/log")"
    return
  fi
  db_canary "$engine" || { echo "canary fehlt"; return; }
  if ((typed)); then
    typed_figures_file "$out" "$work/db/$set.schema" >"$work/db/want"
    typed_figures_db "$engine" "$out" "$work/db/$set.schema" >"$work/db/got"
    if ! cmp -s "$work/db/want" "$work/db/got"; then
      echo "Summen oder Zählungen weichen ab: $(diff "$work/db/want" "$work/db/got" | head -4 | tr '\n' ' ')"
      return
    fi
    r=$(db_query "$engine" UTF8 "SELECT count(*) FROM $(name_q "$engine" ABR33a)")
    (( r == $(($(wc -l <"$out") - 1)) )) || { echo "$r Zeilen statt $(($(wc -l <"$out") - 1))"; return; }
  else
    "$fixture" expected "$work/db" "$set" "$cs" standard "$out"
    columns=$(cat "$work/db/$set.columns")
    case $engine in
    pg) pg "$(pg_cs "$cs")" -At -c "$(select_pg "$columns" "$(pg_cs "$cs")")" ;;
    my) my "$(my_cs "$cs")" -N -B -r r -e "$(select_my "$columns" "$(my_cs "$cs")")" ;;
    lite) sqlite3 "$work/db/lite.db" "$(select_lite "$columns")" ;;
    esac | sort >"$work/db/got"
    cmp -s "$work/db/got" "$work/db/$set.expected" ||
      { echo "Werte weichen ab: $(diff "$work/db/$set.expected" "$work/db/got" | head -3 | tr '\n' ' ')"; return; }
  fi
  echo ok
}

for engine in pg my lite; do
  for report in "$@" "$work/reports/Sonder.lst" "$work/reports/Typen.lst" "$work/reports/Lang.lst"; do
    for typed in 0 1; do
      for cs in ANSI UTF-8; do
        # Both character sets for the hostile values; ANSI for the rest.
        [[ $cs == UTF-8 && $report != */Sonder.lst ]] && continue
        r=$(db_check "$engine" "$report" "$cs" "$typed")
        label="$engine: $(basename "$report") $cs"
        ((typed)) && label+=", --types"
        if [[ $r == ok ]]; then pass "$label"; else fail "$label: $r"; fi
      done
    done
  done
done

# A server that takes no LOAD DATA LOCAL gets the rows as prepared inserts.
my utf8mb4 -e "SET GLOBAL local_infile = 0"
for typed in 0 1; do
  for cs in ANSI UTF-8; do
    r=$(db_check my "$work/reports/Sonder.lst" "$cs" "$typed")
    label="my ohne LOAD DATA LOCAL: Sonder.lst $cs"
    ((typed)) && label+=", --types"
    if [[ $r == ok ]]; then pass "$label"; else fail "$label: $r"; fi
  done
done
my utf8mb4 -e "SET GLOBAL local_infile = 1"

echo "== --replace, abgebrochene Ladung"
for engine in pg my lite; do
  db_reset "$engine"
  url=$(db_url "$engine")
  t=$(name_q "$engine" ABR33a) d=$(name_q "$engine" DVN)
  # The same columns under another name: another month's report.
  cp "$repo/examples/Mai.lst" "$work/reports/Mai.lst"
  cp "$repo/examples/Mai.lst" "$work/reports/Juni.lst"
  for args in "Mai --replace" "Juni" "Mai --replace"; do
    read -r name flag <<<"$args"
    "$convert" -q --no-files -o "$work/db/${name}_lst.txt" --db "$url" ${flag:+"$flag"} "$work/reports/$name.lst" \
      2>"$work/db/log" || fail "$engine: $name $flag: $(head -c 300 "$work/db/log")"
  done
  counts=$(db_query "$engine" UTF8 "SELECT $d, count(*) FROM $t GROUP BY $d ORDER BY $d" | tr '\n' ' ')
  if [[ $counts == "Juni_lst|6 Mai_lst|6 " ]]; then pass "$engine: --replace zweimal: einmal da, neben dem anderen Bericht"
  else fail "$engine: --replace zweimal: $counts"; fi
  # Killed while rows are on their way: the transaction goes with the connection.
  before=$(db_query "$engine" UTF8 "SELECT count(*) FROM $t")
  # The sample's first rows, then one of them 60,000 times, and then the
  # report stalls without its end: the converter has sent rows when it is
  # killed.
  [[ -p "$work/db/fifo" ]] || mkfifo "$work/db/fifo"
  ( awk 'NR <= 7 { print; next } NR == 8 { r = $0 } END { for (i = 0; i < 60000; i++) print r }' \
      "$repo/examples/Mai.lst"; exec sleep 60 ) >"$work/db/fifo" &
  feeder=$!
  "$convert" -q --no-files -o "$work/db/Big_lst.txt" --db "$url" - <"$work/db/fifo" &
  pid=$!
  sleep 4
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill "$feeder" 2>/dev/null || true
  wait "$feeder" 2>/dev/null || true
  after=$(db_query "$engine" UTF8 "SELECT count(*) FROM $t")
  if [[ $before == "$after" ]] && db_canary "$engine"; then pass "$engine: abgebrochene Ladung ändert nichts ($after Zeilen)"
  else fail "$engine: abgebrochene Ladung: $before vorher, $after nachher"; fi
done

# DuckDB takes the typed standard script: the same sums and counts per date
# as the result file.
echo "== DuckDB: Form standard mit --types"
for report in "$work/reports/Typen.lst" "$work/reports/Sonder.lst" "$1"; do
  set=duck_$(basename "$report" .lst)
  out="$work/db/$set.txt"
  rm -f "$work/db/duck.db" "$work/db/duck.db.wal"
  if ! "$convert" -q --sql standard --types --create-table --charset UTF-8 --schema "$work/db/$set.schema" \
    -o "$out" "$report" 2>"$work/db/log" || ! duck "$work/db/duck.db" "${out%.txt}.sql" 2>"$work/db/log"; then
    fail "DuckDB: $(basename "$report"), --types: $(head -c 300 "$work/db/log")"
    continue
  fi
  typed_figures_file "$out" "$work/db/$set.schema" >"$work/db/want"
  typed_figures_db duck "$out" "$work/db/$set.schema" >"$work/db/got"
  rows=$(db_query duck UTF8 'SELECT count(*) FROM "ABR33a"')
  if cmp -s "$work/db/want" "$work/db/got" && ((rows == $(wc -l <"$out") - 1)); then
    pass "DuckDB: $(basename "$report"), --types: $rows Zeilen, $(wc -l <"$work/db/want") Summen und Zählungen gleich"
  else
    fail "DuckDB: $(basename "$report"), --types: $rows Zeilen; $(diff "$work/db/want" "$work/db/got" | head -4 | tr '\n' ' ')"
  fi
done

echo "== abgewiesene Ladung: ein Wert, den die Spalte nicht fasst; eine fehlende Spalte"
for engine in pg my lite; do
  url=$(db_url "$engine")
  t=$(name_q "$engine" ABR33a)
  # NAME holds five characters; the sample's names are longer.
  case $engine in
  pg) short='"NAME" varchar(5)' ;;
  my) short='`NAME` VARCHAR(5)' ;;
  lite) short='"NAME" TEXT CHECK (length("NAME") <= 5)' ;;
  esac
  for case_ in "zu langer Wert" "fehlende Spalte"; do
    db_reset "$engine"
    cols=("$(name_q "$engine" Sel) TEXT" "$(name_q "$engine" DVN) TEXT" "$(name_q "$engine" KTONR) TEXT")
    [[ $case_ == "zu langer Wert" ]] && cols+=("$short")
    cols+=("$(name_q "$engine" ORT) TEXT" "$(name_q "$engine" BETRAG) TEXT")
    db_query "$engine" UTF8 "CREATE TABLE $t ($(IFS=,; echo "${cols[*]}"))" >/dev/null
    db_query "$engine" UTF8 "INSERT INTO $t ($(name_q "$engine" DVN)) VALUES ('vorher')" >/dev/null
    status=0
    "$convert" -q --no-files -o "$work/db/Mai_lst.txt" --db "$url" "$repo/examples/Mai.lst" 2>"$work/db/log" || status=$?
    rows=$(db_query "$engine" UTF8 "SELECT count(*) FROM $t")
    if ((status == 1)) && [[ $rows == 1 ]] && iconv -f UTF-8 -t UTF-8 "$work/db/log" >/dev/null 2>&1 && grep -q 'geladen werden: ..*\. Die Datenbank bleibt unverändert\.' "$work/db/log"; then
      pass "$engine: $case_: Status 1, Tabelle unverändert ($(grep -o 'werden: .*\. Die' "$work/db/log" | head -c 90))"
    else
      fail "$engine: $case_: Status $status, $rows Zeilen: $(head -c 300 "$work/db/log")"
    fi
  done
done

if ((failures)); then
  echo "== $failures Prüfungen fehlgeschlagen"
  exit 1
fi
echo "== alle Prüfungen bestanden"
