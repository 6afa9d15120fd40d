#!/usr/bin/env bash
# Builds everything and runs every test: the unit and window tests, the SQL
# scripts on real PostgreSQL and MariaDB servers, the core again under
# AddressSanitizer and UndefinedBehaviorSanitizer, a minute of fuzzing, a
# smoke run of the benchmark, and the Debian package built, installed, tried
# and removed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh cmake ninja-build g++ libgtest-dev qt6-base-dev libgl-dev fonts-dejavu-core \
  libsqlite3-dev libpq-dev libmariadb-dev sqlite3 csvkit gawk time clang libclang-rt-14-dev postgresql-15 mariadb-server \
  mariadb-client fonts-liberation qt6-translations-l10n dpkg-dev file desktop-file-utils lintian man-db
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

echo "== build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DRASTOLIN_WERROR=ON -DRASTOLIN_REQUIRE_ALL_DATABASES=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j2

echo "== signals at random instants of real conversions"
bash scripts/stress-signals.sh build/rastolin-convert build/generate_report 200 1
bash scripts/stress-concurrent.sh build/rastolin-convert build/generate_report 50
bash scripts/stress-loads.sh build/rastolin-convert build/generate_report 10 1

echo "== SQL scripts on PostgreSQL and MariaDB"
dbwork=$(mktemp -d)
build/generate_report "$dbwork/Gen.lst" 1 7 >/dev/null
bash scripts/check-databases.sh examples/Mai.lst "$dbwork/Gen.lst"
rm -rf "$dbwork"
bash scripts/check-docs.sh

echo "== core tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DRASTOLIN_SANITIZE=ON -DRASTOLIN_WERROR=ON \
  -DRASTOLIN_BUILD_WINDOW=OFF >/dev/null
cmake --build build-asan --target rastolin_tests rastolin_sql_tests rastolin-convert
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j2

echo "== fuzzing"
bash scripts/fuzz.sh "${RASTOLIN_FUZZ_SECONDS:-60}" 2

echo "== benchmark smoke"
bash bench/run_benchmarks.sh --smoke

echo "== Debian package"
rm -f build/rastolin_*.deb
(cd build && cpack -G DEB >/dev/null)
desktop-file-validate app/window/resources/rastolin.desktop
# Any error, warning or information fails (hardening, stripping and the
# desktop entry's category are told as information); an override in the
# package (packaging/lintian-overrides) says why it is one.
lintian --fail-on error,warning,info build/rastolin_*.deb
dpkg-deb --info build/rastolin_*.deb | grep -E '^ (Package|Version|Depends):'
apt-get install -y -qq ./build/rastolin_*.deb >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/Mai.lst "$work/"
# The installed converter, found on PATH, run where the report is.
(cd "$work" && command -v rastolin-convert | grep -qx /usr/bin/rastolin-convert && rastolin-convert -q Mai.lst)
cmp "$work/Mai_lst.txt" tests/data/e2e/Mai_lst.txt
cmp "$work/Mai_lst.sql" tests/data/e2e/Mai_lst.sql
# The installed window without a display converts a named report offscreen,
# saying nothing on standard error.
rm "$work/Mai_lst.txt" "$work/Mai_lst.sql"
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR rastolin Mai.lst 2>"$work/err")
[ ! -s "$work/err" ] || { cat "$work/err" >&2; exit 1; }
cmp "$work/Mai_lst.txt" tests/data/e2e/Mai_lst.txt
test -f /usr/share/applications/rastolin.desktop
test -f /usr/share/icons/hicolor/48x48/apps/rastolin.png
# The manual pages render, English by default and German, without a complaint of man's.
for page in rastolin rastolin-convert; do
  for lang in en de; do
    out=$(LANGUAGE= LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -L "$lang" -P cat "$page" 2>&1 >/dev/null)
    [ -z "$out" ] || { echo "man -L $lang $page: $out" >&2; exit 1; }
    LC_ALL=C.UTF-8 MANWIDTH=80 man -L "$lang" -P cat "$page" | grep -q "$page"
  done
done
test "$(man -w rastolin)" = /usr/share/man/man1/rastolin.1.gz
test "$(man -L de -w rastolin)" = /usr/share/man/de/man1/rastolin.1.gz
apt-get remove -y -qq rastolin >/dev/null
if command -v rastolin-convert >/dev/null; then
  echo "rastolin-convert is still installed after removing the package" >&2
  exit 1
fi
echo "package installed, converted the sample and removed"
