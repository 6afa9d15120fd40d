#!/bin/sh
# Each folder includes only its own layer and those below it, and no two
# files include each other in a circle.
# core <- feed <- steps <- output <- output/load <- app/driver <- app/window, cli;
# output/load/<engine>/ is included by output/load/Engines.cpp alone.
set -u
status=0
includes() { grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z/]+/[A-Za-z]+\.h"' "$@" 2>/dev/null; }
check() {
  folder=$1
  shift
  for above in "$@"; do
    found=$(includes "$folder" | grep -E "#[[:space:]]*include[[:space:]]*\"$above/")
    if [ -n "$found" ]; then
      echo "$folder includes $above, a higher layer:"
      echo "$found"
      status=1
    fi
  done
}
check core feed steps output app cli
check feed steps output app cli
check steps output app cli
check output app cli
check app/driver app/window cli
check cli app/window
check app/window cli

# The outputs know nothing of the loads built on them.
found=$(includes output/*.h output/*.cpp | grep -E '#[[:space:]]*include[[:space:]]*"output/load/')
if [ -n "$found" ]; then
  echo "output includes output/load, a layer built on it:"
  echo "$found"
  status=1
fi
# Each database engine is an optional part of the build: only the file that
# registers the engines built and the engine's own files include it.
for engine in output/load/*/; do
  engine=${engine%/}
  found=$(includes core feed steps output app cli | grep -E "#[[:space:]]*include[[:space:]]*\"$engine/" |
    grep -vE "^(output/load/Engines\.cpp|$engine/)")
  if [ -n "$found" ]; then
    echo "$engine is included outside output/load/Engines.cpp:"
    echo "$found"
    status=1
  fi
done

# Circles between files: follow every include from every file.
edges=$(for f in $(find core feed steps output app cli -name '*.h' -o -name '*.cpp'); do
  grep -hoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$f" | sed -E 's/.*"([^"]+)"/\1/' |
    while read -r inc; do
      [ -f "$inc" ] && echo "$f $inc"
    done
done)
if ! printf '%s\n' "$edges" | awk 'NF == 2 {
    # A header and its own .cpp are one unit: the .cpp includes its header.
    a = $1; b = $2; sub(/\.cpp$/, ".h", a); if (a == b) next
    print a, b }' | tsort >/dev/null 2>"${TMPDIR:-/tmp}/layers-tsort.$$"; then
  echo "files include each other in a circle:"
  cat "${TMPDIR:-/tmp}/layers-tsort.$$"
  status=1
fi
rm -f "${TMPDIR:-/tmp}/layers-tsort.$$"
exit $status
