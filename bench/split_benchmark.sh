#!/usr/bin/env bash
# Measures the converter on pieces of a report side by side against the chain
# as read, in rounds, each round running all of them one after the other:
#   bash bench/split_benchmark.sh [--smoke] [SIZE_MB ...]   (default: 200 1000)
# In memory (/dev/shm, so that no disk takes part): the converter pinned to
# one processor (taskset -c 0, where it runs the chain as read), on two
# (taskset -c 0,1, -j 2: the pieces) and the chain as read on two (-j 1), with
# wall, user and system time. On disk (BENCH_DISK_DIR, default a folder in
# build/): the pieces against the floor that reads the report and writes and
# syncs the same bytes, syncing while it writes. Prints medians of the rounds
# (BENCH_ROUNDS, default 5), the ratios the medians give and the medians of
# the rounds' own ratios, peak RSS, and what more processors would give: the
# pieces' processor time spread over them, bounded by the disk's floor.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build"
sizes=(200 1000)
rounds=${BENCH_ROUNDS:-5}
if [[ "${1:-}" == "--smoke" ]]; then shift; sizes=(8); rounds=1; fi
(($#)) && sizes=("$@")
for tool in generate_report rastolin-convert floor_write; do
  [[ -x "$build/$tool" ]] || { echo "build first: bash scripts/test.sh" >&2; exit 1; }
done
shm=$(mktemp -d /dev/shm/rastolin-split.XXXXXX)
disk="${BENCH_DISK_DIR:-$build}/rastolin-split-bench.$$"
mkdir -p "$disk"
trap 'rm -rf "$shm" "$disk"' EXIT
export LC_ALL=C
two=0,1
if ! taskset -c "$two" true 2>/dev/null; then echo "skipped: the pieces need two processors (taskset -c 0,1)"; exit 0; fi

# Busy and idle clock ticks of the whole machine (every process, the
# kernel's writeback threads too): a run whose processors were never idle
# was bound by them, not by the disk.
ticks() { awk '/^cpu /{print $2+$3+$4+$7+$8, $5+$6; exit}' /proc/stat; }
hz=$(getconf CLK_TCK)

run() { # label dir command...: appends "label|wall|user|sys|kb|round|busy|idle"
  local label=$1 dir=$2; shift 2
  local b0 i0 b1 i1
  read -r b0 i0 < <(ticks)
  /usr/bin/time -o "$dir/time" -f "%e %U %S %M" "$@" >/dev/null 2>"$dir/stderr" || {
    echo "$label failed:" >&2; cat "$dir/stderr" >&2; exit 1; }
  read -r b1 i1 < <(ticks)
  read -r wall user sys kb < <(tail -1 "$dir/time")
  echo "$label|$wall|$user|$sys|$kb|$round|$(((b1 - b0)))|$(((i1 - i0)))" >> "$times"
}

printf 'Rastolin, pieces side by side, %s, %s processors, %d rounds\n' "$(date -u '+%Y-%m-%d %H:%M UTC')" "$(nproc)" "$rounds"
printf 'load average at the start: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
for mb in "${sizes[@]}"; do
  times="$shm/times"
  : > "$times"
  report="$shm/r.lst"
  "$build/generate_report" "$report" "$mb" 1 >/dev/null
  bytes=$(stat -c %s "$report")
  printf '\nreport of %s MB (%s bytes)\n' "$mb" "$bytes"
  # Every result has the same name, which its rows carry, each in a folder.
  mkdir -p "$shm"/{ref,a,b,c} "$disk/b"
  "$build/rastolin-convert" -q -j 1 -o "$shm/ref/r.txt" "$report"
  txt=$(stat -c %s "$shm/ref/r.txt") sql=$(stat -c %s "$shm/ref/r.sql")
  for ((round = 1; round <= rounds; ++round)); do
    run "one processor" "$shm" taskset -c 0 "$build/rastolin-convert" -q -o "$shm/a/r.txt" "$report"
    run "pieces, two processors" "$shm" taskset -c "$two" "$build/rastolin-convert" -q -j 2 -o "$shm/b/r.txt" "$report"
    cmp -s "$shm/b/r.txt" "$shm/ref/r.txt" && cmp -s "$shm/b/r.sql" "$shm/ref/r.sql" || {
      echo "pieces and chain differ" >&2; exit 1; }
    run "chain as read, two" "$shm" taskset -c "$two" "$build/rastolin-convert" -q -j 1 -o "$shm/c/r.txt" "$report"
    rm -f "$shm"/[abc]/r.*
    run "disk: pieces" "$disk" taskset -c "$two" "$build/rastolin-convert" -q -j 2 -o "$disk/b/r.txt" "$report"
    rm -f "$disk"/b/r.*
    run "disk: floor synced while writing" "$disk" "$build/floor_write" --sync-while-writing "$report" \
      "$disk/f.txt" "$txt" "$disk/f.sql" "$sql"
    rm -f "$disk/f.txt" "$disk/f.sql"
  done
  rm -f "$shm"/ref/r.*
  awk -F'|' -v bytes="$bytes" -v hz="$hz" -v cpus="$(nproc)" '
    function median(a, n,   i, j, t, b) {
      for (i = 1; i <= n; ++i) b[i] = a[i]
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && b[j - 1] > b[j]; --j) { t = b[j]; b[j] = b[j - 1]; b[j - 1] = t }
      return n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2
    }
    { k = $1; n[k]++; wall[k, n[k]] = $2; cpu[k, n[k]] = $3 + $4; usr[k, n[k]] = $3; sys[k, n[k]] = $4
      busy[k, n[k]] = $7 / hz; idle[k, n[k]] = $8 / hz
      if ($5 > rss[k]) rss[k] = $5; w[k, $6] = $2; c[k, $6] = $3 + $4; if (!(k in seen)) { seen[k] = 1; order[++labels] = k } }
    function med(arr, k,   i, a) { for (i = 1; i <= n[k]; ++i) a[i] = arr[k, i]; return median(a, n[k]) }
    function ratio(x, y, arr,   r, i, a) { for (i = 1; i <= n[x]; ++i) a[i] = arr[y, i] > 0 ? arr[x, i] / arr[y, i] : 0; return median(a, n[x]) }
    END {
      mb = bytes / 1048576
      for (i = 1; i <= labels; ++i) {
        k = order[i]
        printf "  %-34s wall %6.2f s (%6.1f MB/s)  user %5.2f s  system %5.2f s  peak RSS %5.0f MB\n", k, med(wall, k), mb / med(wall, k), med(usr, k), med(sys, k), rss[k] / 1024
      }
      one = "one processor"; p = "pieces, two processors"; ch = "chain as read, two"; d = "disk: pieces"; f = "disk: floor synced while writing"
      printf "  one processor / pieces on two: %.2f x wall (medians), %.2f x (median of the rounds)\n", med(wall, one) / med(wall, p), 1 / ratio(p, one, wall)
      printf "  processor time, pieces / one processor: %.2f x; pieces / chain as read on two: %.2f x\n", med(cpu, p) / med(cpu, one), med(cpu, p) / med(cpu, ch)
      printf "  chain as read on two / pieces on two: %.2f x wall\n", med(wall, ch) / med(wall, p)
      printf "  disk: pieces / floor synced while writing: %.2f x (medians), %.2f x (median of the rounds)\n", med(wall, d) / med(wall, f), ratio(d, f, wall)
      # On disk both runs share the processors with the kernel writing the
      # files back; the pieces can come within 1.15 x of the floor only if
      # all of that work fits into 1.15 x the time of the floor on every processor.
      printf "  whole machine, %d processors: floor busy %.2f s, idle %.2f s; pieces busy %.2f s, idle %.2f s\n", cpus, med(busy, f), med(idle, f), med(busy, d), med(idle, d)
      printf "  pieces busy beyond the floor: %.2f s (their own processor time %.2f s); 1.15 x the floor leaves %.2f s on %d processors\n", med(busy, d) - med(busy, f), med(cpu, d), cpus * 1.15 * med(wall, f) - med(busy, f), cpus
      # More processors share the pieces: the processor time of the run on
      # two spread over them, but the files go no faster than the floor.
      pc = med(cpu, p); fl = med(wall, f)
      printf "  pieces: %.0f MB per processor second; disk floor: %.0f MB/s\n", mb / pc, mb / fl
      for (q = 8; q <= 32; q *= 4) {
        t = pc / q; bound = t < fl ? fl : t
        printf "  %2d processors: about %.2f s (%s), %.1f x as fast as the pieces on two\n", q, bound, (t < fl ? "the disk sets it" : "the processors set it"), med(wall, d) / bound
      }
    }' "$times"
  rm -f "$report"
done
