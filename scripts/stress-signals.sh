#!/usr/bin/env bash
# Ends conversions with TERM, INT or HUP at random instants and checks, after
# each round and before any later job could repair anything, that the target
# folder holds no hidden file and the pair is wholly the old or wholly the new.
#
#   scripts/stress-signals.sh CONVERTER GENERATOR ROUNDS MB [FOLDER]
#
# CONVERTER is a rastolin-convert, GENERATOR bench's generate_report; two
# reports of MB megabytes are converted in turn into one target in FOLDER
# (default: a new folder under TMPDIR). Prints one line per fault and a
# summary; exits 1 when a round left a hidden file or a mixed pair.
set -euo pipefail

conv=$1 gen=$2 rounds=$3 mb=$4
work=${5:-}
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/ref/A" "$work/ref/B" "$work/out"
"$gen" "$work/A.lst" "$mb" 1 >/dev/null
"$gen" "$work/B.lst" "$mb" 2 >/dev/null

declare -A pair
start=$(date +%s%N)
for r in A B; do
  # The result file's name is in every row: the same name as the target.
  "$conv" -q -o "$work/ref/$r/Ziel.txt" "$work/$r.lst"
  pair[$r]="$(md5sum <"$work/ref/$r/Ziel.txt" | cut -c1-32) $(md5sum <"$work/ref/$r/Ziel.sql" | cut -c1-32)"
done
# Signals fall anywhere from the start of the process to a little after the
# end of a whole conversion.
took_ms=$(( ($(date +%s%N) - start) / 2000000 ))
window_ms=$(( took_ms + took_ms / 5 + 5 ))

state() {
  local t="$work/out/Ziel.txt" s="$work/out/Ziel.sql"
  if [ ! -e "$t" ] && [ ! -e "$s" ]; then echo none; return; fi
  echo "$( [ -e "$t" ] && md5sum <"$t" | cut -c1-32 || echo -) $( [ -e "$s" ] && md5sum <"$s" | cut -c1-32 || echo -)"
}
name_of() {
  case "$1" in
    none) echo "no pair" ;;
    "${pair[A]}") echo A ;;
    "${pair[B]}") echo B ;;
    *) echo "mixed ($1)" ;;
  esac
}

signals=(TERM INT HUP)
hidden=0 mixed=0 killed=0 finished=0
before=none
for ((i = 1; i <= rounds; i++)); do
  r=$([ $((i % 2)) -eq 1 ] && echo A || echo B)
  sig=${signals[RANDOM % 3]}
  delay=$(( (RANDOM * 32768 + RANDOM) % window_ms ))
  # A background job of a script ignores INT unless told otherwise.
  env --default-signal=INT "$conv" -q -o "$work/out/Ziel.txt" "$work/$r.lst" 2>/dev/null &
  pid=$!
  sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
  kill -s "$sig" "$pid" 2>/dev/null || true
  status=0
  { wait "$pid"; } 2>/dev/null || status=$?
  if [ "$status" -ge 128 ]; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
  left=$(find "$work/out" -mindepth 1 -name '.*' | wc -l)
  if [ "$left" -ne 0 ]; then
    hidden=$((hidden + left))
    echo "round $i ($sig after $delay ms): hidden files: $(cd "$work/out" && ls -A | tr '\n' ' ')"
    rm -f "$work"/out/.rastolin-*
  fi
  now=$(state)
  if [ "$now" != "$before" ] && [ "$now" != "${pair[$r]}" ]; then
    mixed=$((mixed + 1))
    echo "round $i ($sig after $delay ms): before $(name_of "$before"), new would be $r, now $(name_of "$now")"
  fi
  before=$now
done
echo "signals: $rounds rounds of $mb MB (window $window_ms ms): $killed ended by the signal, $finished finished;" \
  "hidden files left: $hidden, mixed pairs: $mixed"
[ "$hidden" -eq 0 ] && [ "$mixed" -eq 0 ]
