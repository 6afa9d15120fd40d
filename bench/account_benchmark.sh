#!/usr/bin/env bash
# Measures what the account of the lines costs the converter, side by side
# in rounds, each round running all of them one after the other:
#   BENCH_BASELINE=PATH bash bench/account_benchmark.sh [--smoke] [SIZE_MB ...]   (default: 200)
# In memory (/dev/shm, so that no disk takes part), pinned to one processor
# (taskset -c 0, the chain as read) and to two (taskset -c 0,1, the pieces):
# the converter as it is (it always keeps the account), with --rejects, and
# BENCH_BASELINE, a converter built without the account (from the commit
# before it, say), whose files must be byte-identical. Then, on one
# processor, --check-totals against --types: both read the report twice.
# Prints the medians of the rounds (BENCH_ROUNDS, default 7) and the ratios
# the medians give, and the medians of the rounds' own ratios.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build"
sizes=(200)
rounds=${BENCH_ROUNDS:-7}
baseline=${BENCH_BASELINE:-}
if [[ "${1:-}" == "--smoke" ]]; then shift; sizes=(4); rounds=1; fi
(($#)) && sizes=("$@")
for tool in generate_report rastolin-convert; do
  [[ -x "$build/$tool" ]] || { echo "build first: bash scripts/test.sh" >&2; exit 1; }
done
if [[ -n "$baseline" && ! -x "$baseline" ]]; then echo "no converter at BENCH_BASELINE=$baseline" >&2; exit 1; fi
shm=$(mktemp -d /dev/shm/rastolin-account.XXXXXX)
trap 'rm -rf "$shm"' EXIT
export LC_ALL=C
convert="$build/rastolin-convert"
cpus=(0)
taskset -c 0,1 true 2>/dev/null && cpus+=(0,1)

run() { # label command...: appends "label|wall|user|sys|round"
  local label=$1; shift
  /usr/bin/time -o "$shm/time" -f "%e %U %S" "$@" >/dev/null 2>"$shm/stderr" || {
    echo "$label failed:" >&2; cat "$shm/stderr" >&2; exit 1; }
  read -r wall user sys < <(tail -1 "$shm/time")
  echo "$label|$wall|$user|$sys|$round" >> "$times"
}
same() { cmp -s "$shm/$1/r.txt" "$shm/ref/r.txt" && cmp -s "$shm/$1/r.sql" "$shm/ref/r.sql" || {
  echo "$1 and the converter differ" >&2; exit 1; }; }

printf 'Rastolin, the account of the lines, %s, %s processors, %d rounds\n' "$(date -u '+%Y-%m-%d %H:%M UTC')" "$(nproc)" "$rounds"
printf 'load average at the start: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
[[ -n "$baseline" ]] || echo "no BENCH_BASELINE: the account itself is not measured, only --rejects and --check-totals"
for mb in "${sizes[@]}"; do
  times="$shm/times"
  : > "$times"
  report="$shm/r.lst"
  "$build/generate_report" "$report" "$mb" 1 >/dev/null
  bytes=$(stat -c %s "$report")
  printf '\nreport of %s MB (%s bytes)\n' "$mb" "$bytes"
  mkdir -p "$shm"/{ref,a,b,c,d,e}
  "$convert" -q -o "$shm/ref/r.txt" --rejects "$shm/ref/rejects.csv" "$report"
  printf '  list of removed lines: %s lines, %s bytes\n' "$(($(wc -l < "$shm/ref/rejects.csv") - 1))" \
    "$(stat -c %s "$shm/ref/rejects.csv")"
  for ((round = 1; round <= rounds; ++round)); do
    for c in "${cpus[@]}"; do
      on="on $((${#c} > 1 ? 2 : 1))"
      if [[ -n "$baseline" ]]; then
        run "baseline, $on" taskset -c "$c" "$baseline" -q -o "$shm/a/r.txt" "$report"
        same a
      fi
      run "converter, $on" taskset -c "$c" "$convert" -q -o "$shm/b/r.txt" "$report"
      run "--rejects, $on" taskset -c "$c" "$convert" -q -o "$shm/c/r.txt" --rejects "$shm/c/rejects.csv" "$report"
      same c
      cmp -s "$shm/c/rejects.csv" "$shm/ref/rejects.csv" || { echo "the lists of removed lines differ" >&2; exit 1; }
      rm -f "$shm"/[abc]/*
    done
    run "--types, on 1" taskset -c 0 "$convert" -q --types -o "$shm/d/r.txt" "$report"
    run "--check-totals, on 1" taskset -c 0 "$convert" -q --check-totals -o "$shm/e/r.txt" "$report"
    rm -f "$shm"/[de]/*
  done
  awk -F'|' -v bytes="$bytes" '
    function median(a, n,   i, j, t, b) {
      for (i = 1; i <= n; ++i) b[i] = a[i]
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && b[j - 1] > b[j]; --j) { t = b[j]; b[j] = b[j - 1]; b[j - 1] = t }
      return n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2
    }
    { k = $1; n[k]++; wall[k, n[k]] = $2; cpu[k, n[k]] = $3 + $4; usr[k, n[k]] = $3; sys[k, n[k]] = $4
      if (!(k in seen)) { seen[k] = 1; order[++labels] = k } }
    function med(arr, k,   i, a) { for (i = 1; i <= n[k]; ++i) a[i] = arr[k, i]; return median(a, n[k]) }
    # The median of the rounds own ratios: each round runs all of them one after the other.
    function ratio(x, y, arr,   i, a) { for (i = 1; i <= n[x]; ++i) a[i] = arr[y, i] > 0 ? arr[x, i] / arr[y, i] : 0; return median(a, n[x]) }
    function compare(x, y, what) {
      if (!(x in seen) || !(y in seen)) return
      printf "  %-26s / %-24s wall %.3f x (medians), %.3f x (rounds); processor time %.3f x, %.3f x  %s\n", x, y,
        med(wall, x) / med(wall, y), ratio(x, y, wall), med(cpu, x) / med(cpu, y), ratio(x, y, cpu), what
    }
    END {
      mb = bytes / 1048576
      for (i = 1; i <= labels; ++i) {
        k = order[i]
        printf "  %-24s wall %6.3f s (%6.1f MB/s)  user %6.3f s  system %6.3f s\n", k, med(wall, k), mb / med(wall, k), med(usr, k), med(sys, k)
      }
      for (p = 1; p <= 2; ++p) {
        on = "on " p
        compare("converter, " on, "baseline, " on, "(the account)")
        compare("--rejects, " on, "baseline, " on, "(the account and --rejects)")
        compare("--rejects, " on, "converter, " on, "(--rejects)")
      }
      compare("--check-totals, on 1", "--types, on 1", "")
    }' "$times"
  rm -f "$report"
done
if [[ "${sizes[*]}" == 4 ]]; then echo "smoke run: figures of a few MB say nothing about speed"; fi
exit 0
