#!/usr/bin/env bash
# Measures the converter with columns from the gaps (--columns gaps, a pass of
# its own over the report before the one that writes) side by side with the
# header's names, in rounds, each round running both one after the other:
#   bash bench/columns_benchmark.sh [--smoke] [SIZE_MB ...]   (default: 200)
# In memory (/dev/shm, so that no disk takes part), on one processor
# (taskset -c 0, -j 1: the chain as read) and on two (taskset -c 0,1, -j 2:
# the pieces). Prints the medians of the rounds (BENCH_ROUNDS, default 5),
# peak RSS, and the gaps' time as a multiple of the header names' (the
# medians' ratio and the median of the rounds' own ratios). Each round checks
# that both runs cut the rows alike: the generated report's gaps give the
# header's columns, named with their underscores.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build"
sizes=(200)
rounds=${BENCH_ROUNDS:-5}
if [[ "${1:-}" == "--smoke" ]]; then shift; sizes=(8); rounds=1; fi
(($#)) && sizes=("$@")
for tool in generate_report rastolin-convert; do
  [[ -x "$build/$tool" ]] || { echo "build first: bash scripts/test.sh" >&2; exit 1; }
done
shm=$(mktemp -d /dev/shm/rastolin-columns.XXXXXX)
trap 'rm -rf "$shm"' EXIT
export LC_ALL=C
two=0,1
taskset -c "$two" true 2>/dev/null || two=0

run() { # label command...: appends "label|wall|user|sys|kb"
  local label=$1; shift
  /usr/bin/time -o "$shm/time" -f "%e %U %S %M" "$@" >/dev/null 2>"$shm/stderr" || {
    echo "$label failed:" >&2; cat "$shm/stderr" >&2; exit 1; }
  read -r wall user sys kb < <(tail -1 "$shm/time")
  echo "$label|$wall|$user|$sys|$kb" >> "$times"
}

same_rows() { # the two results without their column lists
  cmp -s <(tail -n +2 "$shm/h/r.txt") <(tail -n +2 "$shm/g/r.txt") \
    && cmp -s <(tail -n +2 "$shm/h/r.sql" | sed 's/^Insert into ABR33a ([^)]*)//') \
              <(tail -n +2 "$shm/g/r.sql" | sed 's/^Insert into ABR33a ([^)]*)//') || {
    echo "the gaps cut the rows otherwise than the header's names" >&2; exit 1; }
}

printf 'Rastolin, columns from the gaps side by side, %s, %s processors, %d rounds\n' \
  "$(date -u '+%Y-%m-%d %H:%M UTC')" "$(nproc)" "$rounds"
printf 'load average at the start: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
for mb in "${sizes[@]}"; do
  times="$shm/times"
  : > "$times"
  report="$shm/r.lst"
  "$build/generate_report" "$report" "$mb" 1 >/dev/null
  bytes=$(stat -c %s "$report")
  printf '\nreport of %s MB (%s bytes)\n' "$mb" "$bytes"
  # Every result has the same name, which its rows carry, each in a folder.
  mkdir -p "$shm"/{h,g}
  for ((round = 1; round <= rounds; ++round)); do
    run "header names, one processor" taskset -c 0 "$build/rastolin-convert" -q -j 1 -o "$shm/h/r.txt" "$report"
    run "gaps, one processor" taskset -c 0 "$build/rastolin-convert" -q -j 1 --columns gaps -o "$shm/g/r.txt" "$report"
    same_rows
    rm -f "$shm"/[hg]/r.*
    run "header names, two processors" taskset -c "$two" "$build/rastolin-convert" -q -j 2 -o "$shm/h/r.txt" "$report"
    run "gaps, two processors" taskset -c "$two" "$build/rastolin-convert" -q -j 2 --columns gaps -o "$shm/g/r.txt" \
      "$report"
    same_rows
    rm -f "$shm"/[hg]/r.*
  done
  awk -F'|' -v bytes="$bytes" '
    function median(a, n,   i, j, t, b) {
      for (i = 1; i <= n; ++i) b[i] = a[i]
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && b[j - 1] > b[j]; --j) { t = b[j]; b[j] = b[j - 1]; b[j - 1] = t }
      return n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2
    }
    { k = $1; n[k]++; wall[k, n[k]] = $2; usr[k, n[k]] = $3; sys[k, n[k]] = $4
      if ($5 > rss[k]) rss[k] = $5; if (!(k in seen)) { seen[k] = 1; order[++labels] = k } }
    function med(arr, k,   i, a) { for (i = 1; i <= n[k]; ++i) a[i] = arr[k, i]; return median(a, n[k]) }
    function ratio(x, y, arr,   i, a) { for (i = 1; i <= n[x]; ++i) a[i] = arr[y, i] > 0 ? arr[x, i] / arr[y, i] : 0; return median(a, n[x]) }
    END {
      mb = bytes / 1048576
      for (i = 1; i <= labels; ++i) {
        k = order[i]
        printf "  %-30s wall %6.2f s (%6.1f MB/s)  user %5.2f s  system %5.2f s  peak RSS %5.0f MB\n", k, med(wall, k), mb / med(wall, k), med(usr, k), med(sys, k), rss[k] / 1024
      }
      split("one processor,two processors", on, ",")
      for (i = 1; i <= 2; ++i) {
        g = "gaps, " on[i]; h = "header names, " on[i]
        printf "  gaps / header names, %s: %.2f x wall (medians), %.2f x (median of the rounds); peak RSS %.2f x\n", on[i], med(wall, g) / med(wall, h), ratio(g, h, wall), rss[g] / rss[h]
      }
    }' "$times"
  rm -f "$report"
done
