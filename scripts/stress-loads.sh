#!/usr/bin/env bash
# Ends loads into each database with TERM, INT or kill -9 at random instants
# and counts, after each round: partial tables (neither the rows before nor
# this job's), files that disagree with the table, tables lost (the loaded
# table or a canary beside it gone). Throw-away PostgreSQL and MariaDB servers
# are started as for scripts/check-databases.sh.
#
#   scripts/stress-loads.sh CONVERTER GENERATOR ROUNDS MB [ENGINE...]
#
# ENGINE is pg, my or lite (default: all three). Two reports of MB megabytes
# are loaded in turn, with --types --create-table --replace, into one table
# and one pair of files; each round starts a job and signals it somewhere
# between its start and a little after the time a whole job takes. A kill -9
# that falls between the files' renames and the database's commit leaves a
# journal that the next job in the folder undoes: the files are compared
# after that repair, and such rounds are counted. Exits 1 when a round left a
# partial table, files that disagree or a lost table.
set -euo pipefail
export LC_ALL=C
conv=$1 gen=$2 rounds=$3 mb=$4
shift 4
engines=("$@")
((${#engines[@]})) || engines=(pg my lite)
repo="$(cd "$(dirname "$0")/.." && pwd)"

work=$(mktemp -d /tmp/rastolin-stress-XXXXXX)
chmod 755 "$work"
# shellcheck source=db-servers.sh
source "$repo/scripts/db-servers.sh"
start_servers
mkdir -p "$work/out" "$work/db"
"$gen" "$work/A.lst" "$mb" 1 >/dev/null
"$gen" "$work/B.lst" "$mb" 2 >/dev/null
printf 'ANFANG\r\nNR NAME\r\n1  kurz\r\nENDE\r\n' >"$work/Probe.lst"

url() {
  case $1 in
  pg) echo "postgresql://postgres@/postgres?host=$work/pg" ;;
  my) echo "mariadb://root@/r?socket=$work/my/sock" ;;
  lite) echo "sqlite:$work/db/lite.db" ;;
  esac
}
query() { # engine sql
  case $1 in
  pg) pg UTF8 -At -c "$2" ;;
  my) my utf8mb4 -N -B r -e "$2" ;;
  lite) sqlite3 "$work/db/lite.db" "$2" ;;
  esac
}
reset() {
  case $1 in
  pg) pg UTF8 -c 'DROP TABLE IF EXISTS "ABR33a", canary; CREATE TABLE canary (v text)' -c "INSERT INTO canary VALUES ('lebt')" ;;
  my) my utf8mb4 r -e "DROP TABLE IF EXISTS ABR33a, canary; CREATE TABLE canary (v TEXT); INSERT INTO canary VALUES ('lebt')" ;;
  lite) rm -f "$work/db/lite.db" && sqlite3 "$work/db/lite.db" "CREATE TABLE canary (v TEXT); INSERT INTO canary VALUES ('lebt')" ;;
  esac
  rm -f "$work"/out/*
}
# The table as its count of rows and sum of amounts, "none" where it is not
# there or empty, "lost" where the canary is gone.
table_state() {
  local e=$1 there fp busy
  # A client killed after sending its COMMIT leaves the server to finish it:
  # the table is read once no other session is left.
  for _ in $(seq 100); do
    case $e in
    pg) busy=$(query pg "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' AND pid <> pg_backend_pid()") ;;
    my) busy=$(query my "SELECT count(*) FROM information_schema.processlist WHERE id <> connection_id() AND command <> 'Daemon'") ;;
    lite) busy=0 ;;
    esac
    ((busy == 0)) && break
    sleep 0.1
  done
  [[ $(query "$e" 'SELECT v FROM canary' 2>/dev/null) == lebt ]] || { echo lost; return; }
  case $e in
  pg) there=$(query pg "SELECT count(*) FROM pg_tables WHERE tablename = 'ABR33a'") ;;
  my) there=$(query my "SELECT count(*) FROM information_schema.tables WHERE table_schema = 'r' AND table_name = 'ABR33a'") ;;
  lite) there=$(query lite "SELECT count(*) FROM sqlite_master WHERE name = 'ABR33a'") ;;
  esac
  ((there)) || { echo none; return; }
  case $e in
  pg) fp=$(query pg "SELECT count(*) || '|' || coalesce(sum(\"BETRAG\"), 0) FROM \"ABR33a\"") ;;
  my) fp=$(query my 'SELECT concat(count(*), "|", coalesce(sum(BETRAG), 0)) FROM ABR33a') ;;
  lite) fp=$(query lite "SELECT count(*) || '|' || printf('%.2f', total(\"BETRAG\")) FROM \"ABR33a\"") ;;
  esac
  [[ $fp == 0\|* ]] && echo none || echo "$fp"
}
files_state() {
  local t="$work/out/Ziel.txt" s="$work/out/Ziel.sql"
  if [[ ! -e $t && ! -e $s ]]; then echo none; return; fi
  echo "$([[ -e $t ]] && md5sum <"$t" | cut -c1-32 || echo -) $([[ -e $s ]] && md5sum <"$s" | cut -c1-32 || echo -)"
}
load() { # engine report; exec: a job in the background is the converter itself
  exec env --default-signal=INT "$conv" -q --types --create-table --replace --db "$(url "$1")" -o "$work/out/Ziel.txt" \
    "$work/$2.lst"
}

signals=(TERM INT KILL)
all_partial=0 all_disagree=0 all_lost=0
for e in "${engines[@]}"; do
  reset "$e"
  declare -A table=() pair=()
  took_ns=0
  for r in A B; do
    start=$(date +%s%N)
    (load "$e" "$r")
    took_ns=$((took_ns + $(date +%s%N) - start))
    table[$r]=$(table_state "$e")
    pair[$r]=$(files_state)
  done
  took_ms=$((took_ns / 2000000))
  window_ms=$((took_ms + took_ms / 5 + 5))
  [[ ${table[A]} != "${table[B]}" && ${pair[A]} != "${pair[B]}" ]] || { echo "$e: A and B cannot be told apart" >&2; exit 2; }
  name_of() { # table or files state
    case $1 in
    none | lost) echo "$1" ;;
    "${table[A]}" | "${pair[A]}") echo A ;;
    "${table[B]}" | "${pair[B]}") echo B ;;
    *) echo "other ($1)" ;;
    esac
  }
  partial=0 disagree=0 lost=0 killed=0 finished=0 failed=0 repaired=0
  before=B
  for ((i = 1; i <= rounds; i++)); do
    r=$([[ $((i % 2)) -eq 1 ]] && echo A || echo B)
    sig=${signals[RANDOM % 3]}
    delay=$(((RANDOM * 32768 + RANDOM) % window_ms))
    (load "$e" "$r" 2>"$work/log") &
    pid=$!
    sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
    kill -s "$sig" "$pid" 2>/dev/null || true
    status=0
    { wait "$pid"; } 2>/dev/null || status=$?
    if ((status >= 128)); then killed=$((killed + 1)); elif ((status == 0)); then finished=$((finished + 1)); else failed=$((failed + 1)); fi
    if [[ -n $(find "$work/out" -mindepth 1 -name '.*' -print -quit) ]]; then
      # What the next job in the folder finds and repairs first.
      repaired=$((repaired + 1))
      "$conv" -q -o "$work/out/Probe.txt" "$work/Probe.lst"
      rm -f "$work/out/Probe.txt" "$work/out/Probe.sql"
    fi
    t=$(name_of "$(table_state "$e")") f=$(name_of "$(files_state)")
    what="$e round $i ($sig after $delay ms, status $status):"
    if [[ $t == lost || ($before != none && $t == none) ]]; then
      lost=$((lost + 1))
      echo "$what table lost"
    elif [[ $t != "$before" && $t != "$r" ]]; then
      partial=$((partial + 1))
      echo "$what table $t, before $before, new would be $r"
    fi
    if [[ $f != "$t" ]] || { ((status == 0)) && [[ $t != "$r" ]]; }; then
      disagree=$((disagree + 1))
      echo "$what files $f, table $t: $(head -c 200 "$work/log")"
    fi
    [[ $t == A || $t == B ]] && before=$t
  done
  echo "$e: $rounds rounds of $mb MB (window $window_ms ms): $killed ended by the signal, $finished finished," \
    "$failed failed; journals repaired by the next job: $repaired;" \
    "partial tables: $partial, files that disagree with the table: $disagree, tables lost: $lost"
  all_partial=$((all_partial + partial)) all_disagree=$((all_disagree + disagree)) all_lost=$((all_lost + lost))
  unset table pair
done
((all_partial == 0 && all_disagree == 0 && all_lost == 0))
