#!/usr/bin/env bash
# Fuzzes the conversion with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer:
#   bash scripts/fuzz.sh [SECONDS [JOBS]]   (default 60 s, 1 job)
#   bash scripts/fuzz.sh merge              keeps what the runs found in fuzz/corpus/
# Four fifths of the time go to fuzz_stages (in memory: the window's steps
# against the converter's chain), the rest to fuzz_conversion (the whole job
# with its files). JOBS processes run side by side, one per core. Each target
# starts from fuzz/corpus/<target> and grows build-fuzz/corpus-<target>,
# which later runs start from too; a crash leaves its input as build-fuzz/crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh cmake ninja-build clang libclang-rt-14-dev libsqlite3-dev libpq-dev libmariadb-dev
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRASTOLIN_FUZZ=ON -DRASTOLIN_WERROR=ON -DRASTOLIN_BUILD_TESTS=OFF -DRASTOLIN_BUILD_WINDOW=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_stages fuzz_conversion

# A small quarantine still catches a use after free within one input, and
# keeps each process near 100 MB instead of 400. Recording no stack for each
# allocation saves a seventh of the time, and not filling each new block a
# tenth; a finding is run again with the stacks (build-fuzz/fuzz_stages FILE)
# to see where its memory came from.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=0:max_malloc_fill_size=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
opts=(-max_len=4096 -timeout=10 -rss_limit_mb=2048 -dict=../fuzz/rastolin.dict)

if [[ "${1:-}" == merge ]]; then
  # The named seeds stay; of the rest, only inputs that reach code they do not
  # (edges, not hit counts: a few dozen files instead of many hundreds).
  cd build-fuzz
  for t in stages conversion; do
    rm -rf "merged-$t" && mkdir "merged-$t"
    find "../fuzz/corpus/$t" -type f -regextype posix-extended ! -regex '.*/[0-9a-f]{40}' -exec cp {} "merged-$t/" \;
    mkdir -p "corpus-$t"
    "./fuzz_$t" -merge=1 -use_counters=0 "${opts[@]}" "merged-$t" "../fuzz/corpus/$t" "corpus-$t" 2>&1 | grep -E '^MERGE-OUTER: [0-9]+ new files' || true
    rm -rf "../fuzz/corpus/$t" && mv "merged-$t" "../fuzz/corpus/$t"
    echo "fuzz/corpus/$t: $(find "../fuzz/corpus/$t" -type f | wc -l) files, $(cat "../fuzz/corpus/$t"/* | wc -c) bytes"
  done
  exit 0
fi

seconds="${1:-60}"
jobs="${2:-1}"
if ((seconds < 2)); then
  echo "Mindestens 2 Sekunden, eine für jedes Ziel." >&2
  exit 2
fi
cd build-fuzz
status=0
run() { # target seconds
  local t="$1" s="$2"
  mkdir -p "corpus-$t"
  rm -f "$t".log fuzz-*.log
  if ((jobs > 1)); then
    "./fuzz_$t" -jobs="$jobs" -workers="$jobs" -max_total_time="$s" "${opts[@]}" -print_final_stats=1 \
      "corpus-$t" "../fuzz/corpus/$t" >"$t.log" 2>&1 || true
    rm -f fuzz-*.log # the main process has copied each job's log into its own
  else
    # Alone, nobody else adds to the corpus: reading its folder again every
    # second only costs.
    "./fuzz_$t" -max_total_time="$s" -reload=0 "${opts[@]}" -print_final_stats=1 \
      "corpus-$t" "../fuzz/corpus/$t" >"$t.log" 2>&1 || true
  fi
  local runs cov
  runs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$t.log" | awk '{n += $2} END {print n + 0}' || true)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$t.log" | sort -t' ' -k2,2n | tail -1 || true)
  echo "fuzz_$t: $runs runs in $s s on $jobs core(s), $((runs / s)) runs/s; ${cov:-cov: ?};" \
    "corpus $(find "corpus-$t" -type f | wc -l) files"
  if grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error|invariant broken' "$t.log"; then
    grep -E '==[0-9]+==ERROR|runtime error|invariant broken|SUMMARY|Test unit written' "$t.log" | head -20 >&2 || true
    echo "Der Fuzzer hat in fuzz_$t einen Fehler gefunden; siehe build-fuzz/$t.log und build-fuzz/crash-*." >&2
    status=1
  fi
}
stagesSeconds=$((seconds * 4 / 5))
run stages "$stagesSeconds"
run conversion $((seconds - stagesSeconds))
exit "$status"
