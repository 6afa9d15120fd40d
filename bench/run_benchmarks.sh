#!/usr/bin/env bash
# Measures the whole automatic job on generated reports, side by side with the
# floor measured in the same run (a program that reads the report and writes
# and syncs as many bytes as the converter wrote, once syncing at the end and
# once while it writes), cp, the window's batch mode and an equivalent gawk
# pipeline.
#   bash bench/run_benchmarks.sh [--smoke] [--no-gawk] [SIZE_MB ...]   (default: 200 1000)
# The converter and both floors run in rounds (BENCH_ROUNDS, default 3), one
# after the other in each, so that a slow spell of a shared machine falls on
# all three. Prints wall time, MB/s of input and peak RSS as a multiple of the
# input; then the converter's time as a multiple of each floor's, best against
# best and the median of the rounds' own ratios; and the window's against the
# converter's. BENCH_BASELINE=PATH adds another build's converter to every
# round, and the converter's time against it, to compare a change. Then
# bench/split_benchmark.sh: the pieces side by side against the chain as read.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build"
sizes=(200 1000)
smoke=0
gawk=1
rounds=${BENCH_ROUNDS:-3}
baseline=${BENCH_BASELINE:-}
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
  # The first run only tells how many bytes the floor must write.
  "$build/rastolin-convert" -q "$report"
  txt=$(stat -c %s "$work/r${mb}_lst.txt") sql=$(stat -c %s "$work/r${mb}_lst.sql")
  cp "$work/r${mb}_lst.txt" "$work/convert.txt"
  rm -f "$work/r${mb}_lst.txt" "$work/r${mb}_lst.sql"
  for ((round = 1; round <= rounds; ++round)); do
    measure "rastolin-convert" "$bytes" "$build/rastolin-convert" -q "$report"
    rm -f "$work/r${mb}_lst.txt" "$work/r${mb}_lst.sql"
    if [[ -n "$baseline" ]]; then
      measure "baseline converter" "$bytes" "$baseline" -q "$report"
      cmp -s "$work/r${mb}_lst.txt" "$work/convert.txt" || { echo "baseline and converter differ" >&2; exit 1; }
      rm -f "$work/r${mb}_lst.txt" "$work/r${mb}_lst.sql"
    fi
    measure "floor: read, write + sync" "$bytes" "$build/floor_write" "$report" "$work/f.txt" "$txt" "$work/f.sql" "$sql"
    rm -f "$work/f.txt" "$work/f.sql"
    # The same floor syncing while it writes, as the converter does: where the
    # disk flushes at every sync, the plain floor waits for all of it at the end.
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
  # Best against best, and the middle of the rounds' own ratios: each round's
  # three runs follow one another, so a slow spell of the machine weighs on
  # its converter and its floors alike.
  awk -F'|' -v mb="$mb" '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    $1 == "rastolin-convert" { c = (c == "" || $2 < c) ? $2 : c; last = $2; ++r }
    $1 == "floor: read, write + sync" { f = (f == "" || $2 < f) ? $2 : f; if ($2 > 0) rf[r] = last / $2 }
    $1 == "floor synced while writing" { fs = (fs == "" || $2 < fs) ? $2 : fs; if ($2 > 0) rs[r] = last / $2 }
    $1 == "baseline converter" { b = (b == "" || $2 < b) ? $2 : b; if ($2 > 0) rb[r] = last / $2 }
    $1 ~ /^rastolin \(batch/ { w = $2; wk = $3 }
    END {
      printf "  converter / floor: %.2f x best against best, %.2f x the median of %d rounds", (f > 0 ? c / f : 0), median(rf, r), r
      printf " (synced while writing: %.2f x, %.2f x)\n", (fs > 0 ? c / fs : 0), median(rs, r)
      if (b != "") printf "  converter / baseline: %.2f x best against best, %.2f x the median of %d rounds\n", c / b, median(rb, r), r
      # The window starts a batch job from a timer one second after it opens.
      if (w != "") printf "  window batch / converter: %.2f x time (%.2f x without the one-second start timer), window peak RSS %.2f x input\n", (c > 0 ? w / c : 0), (c > 0 ? (w - 1) / c : 0), wk * 1024 / (mb * 1048576)
    }' "$work/times"
  : > "$work/times"
done

# The pieces side by side against the chain as read, pinned to processors.
if ((smoke)); then
  bash "$repo/bench/split_benchmark.sh" --smoke
  echo "smoke run: figures of a few MB say nothing about speed"
else
  bash "$repo/bench/split_benchmark.sh" "${sizes[@]}"
fi
exit 0
