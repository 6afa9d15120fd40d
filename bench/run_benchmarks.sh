#!/usr/bin/env bash
# Measures the whole automatic job on generated reports, side by side with the
# I/O floor (cp, and cp with the copy synced, since the job syncs its files),
# the window's batch mode and an equivalent gawk pipeline.
#   bash bench/run_benchmarks.sh [--smoke] [SIZE_MB ...]     (default: 100 500 1000)
# Prints wall time, MB/s of input and peak RSS as a multiple of the input.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build"
sizes=(100 500 1000)
smoke=0
if [[ "${1:-}" == "--smoke" ]]; then smoke=1; shift; sizes=(4); fi
(($#)) && sizes=("$@")
for tool in generate_report rastolin-convert; do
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
  echo "$label $secs" >> "$work/times"
}

printf 'Rastolin benchmark, %s, %s cores\n' "$(date -u +%Y-%m-%d)" "$(nproc)"
for mb in "${sizes[@]}"; do
  report="$work/r${mb}.lst"
  "$build/generate_report" "$report" "$mb" 1 >/dev/null
  bytes=$(stat -c %s "$report")
  printf '\nreport of %s MB (%s bytes)\n' "$mb" "$bytes"
  measure "cp" "$bytes" cp "$report" "$work/copy"
  rm -f "$work/copy"
  measure "cp + sync of the copy" "$bytes" sh -c 'cp "$1" "$2" && sync "$2"' sh "$report" "$work/copy"
  rm -f "$work/copy"
  # The job writes about three times the bytes it reads and syncs them.
  measure "write 3x input + sync" "$bytes" sh -c 'cat "$1" "$1" "$1" > "$2" && sync "$2"' sh "$report" "$work/copy"
  rm -f "$work/copy"
  measure "rastolin-convert" "$bytes" "$build/rastolin-convert" -q "$report"
  cp "$work/r${mb}_lst.txt" "$work/convert.txt"
  rm -f "$work/r${mb}_lst.txt" "$work/r${mb}_lst.sql"
  if [[ -x "$build/rastolin" ]]; then
    measure "rastolin (batch, offscreen)" "$bytes" env QT_QPA_PLATFORM=offscreen "$build/rastolin" "$report"
    cmp -s "$work/r${mb}_lst.txt" "$work/convert.txt" || { echo "window and converter differ" >&2; exit 1; }
    rm -f "$work/r${mb}_lst.txt" "$work/r${mb}_lst.sql"
  fi
  if command -v gawk >/dev/null; then
    measure "gawk FIELDWIDTHS pipeline" "$bytes" gawk -v result="$work/g.txt" -v sql="$work/g.sql" \
      -v base="r${mb}_lst" -f "$repo/bench/convert.awk" "$report"
    cmp -s "$work/g.txt" "$work/convert.txt" || { echo "gawk and converter differ" >&2; exit 1; }
    rm -f "$work/g.txt" "$work/g.sql"
  fi
  rm -f "$work/convert.txt"
  rm -f "$report"
done

if ((${#sizes[@]} > 1)); then
  printf '\ngrowth of rastolin-convert: '
  grep '^rastolin-convert ' "$work/times" | awk -v sizes="${sizes[*]}" '
    BEGIN { n = split(sizes, s, " ") } { t[NR] = $2 }
    END { for (i = 2; i <= NR; i++) printf "%s MB / %s MB: %.2fx time for %.2fx size   ", s[i], s[i-1], t[i] / t[i-1], s[i] / s[i-1]; print "" }'
fi
((smoke)) && echo "smoke run: figures of a few MB say nothing about speed"
exit 0
