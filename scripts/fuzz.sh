#!/usr/bin/env bash
# Fuzzes the whole conversion with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer:  bash scripts/fuzz.sh [SECONDS]   (default 60)
# The corpus grows in build-fuzz/corpus and is kept between runs; a crash
# leaves its input as build-fuzz/crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash scripts/ensure-packages.sh cmake ninja-build clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRASTOLIN_FUZZ=ON -DRASTOLIN_BUILD_TESTS=OFF -DRASTOLIN_BUILD_WINDOW=OFF >/dev/null
cmake --build build-fuzz --target fuzz_conversion

# Seeds from the fixtures: flag byte, two bytes of exchange-file length, the
# exchange file, then the report.
seeds=build-fuzz/seeds
mkdir -p "$seeds" build-fuzz/corpus
seed() { # name flags exchange-text report-file
  local xch="$3"
  { printf "\\x$(printf %02x "$2")"
    printf "\\x$(printf %02x $(( ${#xch} & 255 )))\\x$(printf %02x $(( ${#xch} >> 8 )))"
    printf '%s' "$xch"
    cat "$4"; } > "$seeds/$1"
}
seed sample 0 "" examples/Mai.lst
seed sample-xch 1 $'KTO_NR=KONTO\r\nORT=STADT\r\n' examples/Mai.lst
seed sample-case-ascii 6 "" examples/Mai.lst
printf 'ANFANG\r\nKONTO NAME      ORT\r\n1     Meier     Bonn\r\n2     Schmidtbauer Ulm\r\nENDE\r\n' > build-fuzz/spill.lst
seed spill 0 "" build-fuzz/spill.lst

cd build-fuzz
./fuzz_conversion -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=65536 \
  -print_final_stats=1 corpus seeds 2>&1 | tee fuzz.log | grep -E '^(#[0-9]+ +DONE|stat::|==[0-9]+==|SUMMARY|INFO: seed)|invariant' || true
if grep -qE 'ERROR: (libFuzzer|AddressSanitizer)|runtime error|invariant broken' fuzz.log; then
  echo "Der Fuzzer hat einen Fehler gefunden; siehe build-fuzz/fuzz.log und build-fuzz/crash-*." >&2
  exit 1
fi
echo "fuzzing: $(grep -oE 'stat::number_of_executed_units: [0-9]+' fuzz.log | grep -oE '[0-9]+') runs in ${seconds} s, no findings"
