#!/usr/bin/env bash
# Measures the whole automatic job on generated reports, side by side with the
# floor measured in the same run (a program that reads the report and writes
# and syncs as many bytes as the converter wrote, once syncing at the end and
# once while it writes), cp, the window's batch mode and an equivalent gawk
# pipeline.
#   bash bench/run_benchmarks.sh [--smoke] [--no-gawk] [SIZE_MB ...]   (default: 200 1000)
# Prints wall time, MB/s of input and peak RSS as a multiple of the input, and
# the converter's time as a multiple of the floor's, and the window's against
# the converter's.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build"
sizes=(200 1000)
smoke=0
gawk=1
if [[ "${1:-}" == "--smoke" ]]; then smoke=1; shift; sizes=(4); fi
if [[ "${1:-}" == "--no-gawk" ]]; then gawk=0; shift; fi
(($#)) && sizes=("$@")
for tool in generate_report rastolin-convert floor_write; do
  [[ -x "$build/$tool" ]] || { echo "build first: bash scripts/test.sh" >&2; exit 1; }
done
work="${BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/rastolin-bench.XXXXXX")}"
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

measure() { # label bytes command...
  local label=$1 bytes=$2; shift 2
  sync
  /usr/bin/time -o "$work/time" -f "%e %M" "$@" >/dev/null 2>"$work/stderr" || {
    echo "$label failed:" >&2; cat "$work/stderr" >&2; exit 1; }
  local out secs kb
  out=$(tail -1 "$work/time")
  secs=${out% *} kb=${out#* }
  awk -v l="$label" -v s="$secs" -v kb="$kb" -v b="$bytes" 'BEGIN {
    mb = b / 1048576; printf "  %-28s %8.2f s %9.1f MB/s %8.0f MB RSS %6.2f x input\n", l, s, (s > 0 ? mb / s : 0), kb / 1024, kb * 1024 / b }'
  echo "$label|$secs|$kb" >> "$work/times"
}

printf 'Rastolin benchmark, %s, %s cores\n' "$(date -u +%Y-%m-%d)" "$(nproc)"
for mb in "${sizes[@]}"; do
  report="$work/r${mb}.lst"
  "$build/generate_report" "$report" "$mb" 1 >/dev/null
  bytes=$(stat -c %s "$report")
  printf '\nreport of %s MB (%s bytes)\n' "$mb" "$bytes"
  measure "cp" "$bytes" cp "$report" "$work/copy"
  rm -f "$work/copy"
  measure "rastolin-convert" "$bytes" "$build/rastolin-convert" -q "$report"
  txt=$(stat -c %s "$work/r${mb}_lst.txt") sql=$(stat -c %s "$work/r${mb}_lst.sql")
  cp "$work/r${mb}_lst.txt" "$work/convert.txt"
  rm -f "$work/r${mb}_lst.txt" "$work/r${mb}_lst.sql"
  # Both runs of each pair, so that neither has the page cache to itself.
  measure "floor: read, write + sync" "$bytes" "$build/floor_write" "$report" "$work/f.txt" "$txt" "$work/f.sql" "$sql"
  rm -f "$work/f.txt" "$work/f.sql"
  measure "rastolin-convert" "$bytes" "$build/rastolin-convert" -q "$report"
  rm -f "$work/r${mb}_lst.txt" "$work/r${mb}_lst.sql"
  measure "floor: read, write + sync" "$bytes" "$build/floor_write" "$report" "$work/f.txt" "$txt" "$work/f.sql" "$sql"
  rm -f "$work/f.txt" "$work/f.sql"
  # The same floor syncing while it writes, as the converter does: where the
  # disk flushes at every sync, the plain floor waits for all of it at the end.
  for _ in 1 2; do
    measure "floor synced while writing" "$bytes" "$build/floor_write" --sync-while-writing "$report" \
      "$work/f.txt" "$txt" "$work/f.sql" "$sql"
    rm -f "$work/f.txt" "$work/f.sql"
  done
  if [[ -x "$build/rastolin" ]]; then
    measure "rastolin (batch, offscreen)" "$bytes" env QT_QPA_PLATFORM=offscreen "$build/rastolin" "$report"
    cmp -s "$work/r${mb}_lst.txt" "$work/convert.txt" || { echo "window and converter differ" >&2; exit 1; }
    rm -f "$work/r${mb}_lst.txt" "$work/r${mb}_lst.sql"
  fi
  if ((gawk)) && command -v gawk >/dev/null; then
    measure "gawk FIELDWIDTHS pipeline" "$bytes" gawk -v result="$work/g.txt" -v sql="$work/g.sql" \
      -v base="r${mb}_lst" -f "$repo/bench/convert.awk" "$report"
    cmp -s "$work/g.txt" "$work/convert.txt" || { echo "gawk and converter differ" >&2; exit 1; }
    rm -f "$work/g.txt" "$work/g.sql"
  fi
  rm -f "$work/convert.txt"
  rm -f "$report"
  # The best of each pair against the best of the other.
  awk -F'|' -v mb="$mb" '
    $1 == "rastolin-convert" { c = (c == "" || $2 < c) ? $2 : c; ck = $3 }
    $1 == "floor: read, write + sync" { f = (f == "" || $2 < f) ? $2 : f }
    $1 == "floor synced while writing" { fs = (fs == "" || $2 < fs) ? $2 : fs }
    $1 ~ /^rastolin \(batch/ { w = $2; wk = $3 }
    END {
      printf "  converter / floor: %.2f x (synced while writing: %.2f x)", (f > 0 ? c / f : 0), (fs > 0 ? c / fs : 0)
      # The window starts a batch job from a timer one second after it opens.
      if (w != "") printf "    window batch / converter: %.2f x time (%.2f x without the one-second start timer), window peak RSS %.2f x input", (c > 0 ? w / c : 0), (c > 0 ? (w - 1) / c : 0), wk * 1024 / (mb * 1048576)
      print ""
    }' "$work/times"
  : > "$work/times"
done

((smoke)) && echo "smoke run: figures of a few MB say nothing about speed"
exit 0
