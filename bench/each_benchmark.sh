#!/usr/bin/env bash
# A batch of reports, each into its own pair of files: rastolin-convert --each
# with two jobs, against one converter run after the other and against
# xargs -P 2 starting one converter per report.
#   bash bench/each_benchmark.sh [COUNT] [SIZE_MB]      (default: 200 reports of 5 MB)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build"
count=${1:-200}
mb=${2:-5}
for tool in generate_report rastolin-convert; do
  [[ -x "$build/$tool" ]] || { echo "build first: bash scripts/test.sh" >&2; exit 1; }
done
work="${BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/rastolin-each.XXXXXX")}"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
"$build/generate_report" "$work/one.lst" "$mb" 1 >/dev/null
for i in $(seq -w 1 "$count"); do cp "$work/one.lst" "$work/in/r$i.lst"; done
total=$(du -sm "$work/in" | cut -f1)

measure() { # label command...
  local label=$1
  shift
  rm -f "$work"/in/*_lst.*
  sync
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v l="$label" -v s="$start" -v e="$end" -v mb="$total" 'BEGIN {
    printf "  %-34s %7.2f s %8.1f MB/s\n", l, e - s, mb / (e - s) }'
}

printf 'Batch of %s reports of %s MB (%s MB), %s cores\n' "$count" "$mb" "$total" "$(nproc)"
measure "one after the other" sh -c 'for f in "$1"/in/*.lst; do "$2" -q "$f"; done' sh "$work" "$build/rastolin-convert"
measure "xargs -P 2" sh -c 'ls "$1"/in/*.lst | xargs -P 2 -n 1 "$2" -q' sh "$work" "$build/rastolin-convert"
measure "rastolin-convert --each -j 2" "$build/rastolin-convert" -q --each -j 2 "$work"/in/*.lst
