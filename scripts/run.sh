#!/usr/bin/env bash
# Builds Rastolin and runs it. On a desktop without arguments the window
# opens; with a report (or without a display) the report is converted
# unattended and the names of the two files are printed.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
bash "$repo/scripts/ensure-packages.sh" cmake ninja-build g++ libgtest-dev qt6-base-dev libgl-dev fonts-dejavu-core \
  fonts-liberation qt6-translations-l10n libsqlite3-dev libpq-dev libmariadb-dev
cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$repo/build" --target rastolin rastolin-convert >/dev/null

if (($# == 0)); then
  if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    exec "$repo/build/rastolin"
  fi
  # The sample is converted in a copy, so the checkout stays clean.
  mkdir -p "$repo/build/sample"
  cp "$repo/examples/Mai.lst" "$repo/build/sample/Mai.lst"
  set -- "$repo/build/sample/Mai.lst"
fi

if (($# > 1)); then
  # Several reports are joined in order, as the open dialog joins them.
  "$repo/build/rastolin-convert" "$@"
else
  if [[ ! -f "$1" || ! -r "$1" ]]; then
    echo "rastolin: Die Datei „$1“ kann nicht gelesen werden." >&2
    exit 1
  fi
  if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    export QT_QPA_PLATFORM=offscreen
    export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  fi
  "$repo/build/rastolin" "$1"
fi

first="$1"
name="${first##*/}"
if [[ "$name" == *.* ]]; then
  result="${first%.*}_${name##*.}.txt"
else
  result="${first}_.txt"
fi
echo "Ergebnisdatei: $result"
echo "SQL-Skript:    ${result%.txt}.sql"
