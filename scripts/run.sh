#!/usr/bin/env bash
# Builds the converter and converts the reports given, or the sample report.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
bash "$repo/scripts/ensure-packages.sh" cmake ninja-build g++ libgtest-dev
cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$repo/build" --target rastolin-convert >/dev/null
if (($# == 0)); then
  # The sample is converted in a copy, so the checkout stays clean.
  mkdir -p "$repo/build/sample"
  cp "$repo/examples/Mai.lst" "$repo/build/sample/Mai.lst"
  set -- "$repo/build/sample/Mai.lst"
fi
"$repo/build/rastolin-convert" "$@"
first="$1"
name="${first##*/}"
if [[ "$name" == *.* ]]; then
  result="${first%.*}_${name##*.}.txt"
else
  result="${first}_.txt"
fi
echo "Ergebnisdatei: $result"
echo "SQL-Skript:    ${result%.txt}.sql"
