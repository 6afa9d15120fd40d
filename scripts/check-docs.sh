#!/usr/bin/env bash
# Runs every command the user's guide and the manual pages' examples show, so
# that none of them can go stale:
#   bash scripts/check-docs.sh
#   RASTOLIN_DOCS_SHOW=1 bash scripts/check-docs.sh   also prints what each
#                                                     command printed
# The commands are the lines of the ```sh blocks of docs/ANLEITUNG.md and of
# the .nf/.fi blocks under EXAMPLES or BEISPIELE of the manual pages (groff's
# \- and \e read as - and \; a line ending in \ goes on in the next). Each
# command must end with status 0, or with N where its line ends in
# "# Status N". Here-documents and commands spanning lines without a \ are not
# understood: the docs show one command a line.
#
# Each document runs its commands in order, each in its own bash, in a folder
# of its own that is also HOME (so ~/.config/rastolin holds no exchange file),
# holding Mai.lst (examples/), its two pages as Mai-Seiten/Seite1.lst and
# Seite2.lst, Juni.lst (the same report with other amounts) and prozesse.txt
# (a printout of ps aux, tests/data/programs/), with build/ first on PATH and
# the window offscreen. Throw-away PostgreSQL and MariaDB servers
# (scripts/db-servers.sh) hold the user and database buchhaltung and the
# databases accounts and konten; psql's default database is the one the
# document's MariaDB examples name (buchhaltung for the guide, accounts and
# konten for the manual pages), so that no document meets another's tables.
# What the docs show and what runs differ only in where things are:
#   postgresql://USER@localhost/DB  runs as  postgresql://USER@<socket folder>/DB
#   /tmp/...                        runs as  <the document's folder>/tmp/...
# psql finds the server through PGHOST and PGUSER and stops at the first error
# (~/.psqlrc); the MariaDB client and the converter find its socket and user
# in ~/.my.cnf, as they would find a password there.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${RASTOLIN_BUILD_DIR:-$repo/build}"
bash "$repo/scripts/ensure-packages.sh" sqlite3 postgresql-15 mariadb-server mariadb-client
[[ -x "$build/rastolin-convert" && -x "$build/rastolin" ]] ||
  cmake --build "$build" --target rastolin rastolin-convert >/dev/null

guide="$repo/docs/ANLEITUNG.md"
pages=("$repo/packaging/man/rastolin.1" "$repo/packaging/man/rastolin-convert.1"
  "$repo/packaging/man/de/rastolin.1" "$repo/packaging/man/de/rastolin-convert.1")

# The commands of a document, one a line, continuation lines joined.
commands_of() {
  case $1 in
  *.md) awk '/^```sh[[:space:]]*$/ { on = 1; next } /^```/ { on = 0 } on' "$1" ;;
  *) awk '/^\.SH / { ex = ($2 == "EXAMPLES" || $2 == "BEISPIELE") }
      ex && /^\.nf/ { on = 1; next } ex && /^\.fi/ { on = 0 }
      on && !/^\./' "$1" | sed -e 's/\\-/-/g' -e 's/\\e/\\/g' ;;
  esac | awk '{ if (sub(/\\$/, "")) { held = held $0; next } print held $0; held = "" }' |
    grep -vE '^[[:space:]]*(#|$)'
}

work=$(mktemp -d /tmp/rastolin-docs-XXXXXX)
chmod 755 "$work"
# shellcheck source=db-servers.sh
source "$repo/scripts/db-servers.sh"
start_servers >/dev/null
pg UTF8 -c "CREATE ROLE buchhaltung LOGIN" -c "CREATE DATABASE buchhaltung OWNER buchhaltung" \
  -c "CREATE DATABASE accounts OWNER buchhaltung" -c "CREATE DATABASE konten OWNER buchhaltung" >/dev/null
my utf8mb4 -e "CREATE DATABASE buchhaltung; CREATE DATABASE accounts; CREATE DATABASE konten;
  CREATE USER buchhaltung@localhost; GRANT ALL ON *.* TO buchhaltung@localhost"
pg_socket_host=${work//\//%2F}%2Fpg

failures=0 total=0
run_document() { # file psql's-database
  local doc=$1 name=${1#"$repo"/} database=$2 dir cmd shown expect status n=0
  dir="$work/$(basename "$(dirname "$doc")")-$(basename "$doc")"
  mkdir -p "$dir/tmp" "$dir/.run"
  chmod 700 "$dir/.run"
  cp "$repo/examples/Mai.lst" "$dir/Mai.lst"
  # The guide's printout of ps aux, kept as a test's fixture: the live one differs each time.
  cp "$repo/tests/data/programs/ps_aux.lst" "$dir/prozesse.txt"
  # Juni: the same accounts, two amounts of the same width changed.
  LC_ALL=C sed -e 's/1\.234,50/1.300,00/' -e 's/  980,00/1.020,00/' "$repo/examples/Mai.lst" >"$dir/Juni.lst"
  mkdir "$dir/Mai-Seiten"
  head -n 15 "$repo/examples/Mai.lst" >"$dir/Mai-Seiten/Seite1.lst"
  tail -n +16 "$repo/examples/Mai.lst" >"$dir/Mai-Seiten/Seite2.lst"
  printf '[client]\nsocket=%s\nuser=buchhaltung\n' "$work/my/sock" >"$dir/.my.cnf"
  printf '\\set ON_ERROR_STOP on\n' >"$dir/.psqlrc"
  mapfile -t cmds < <(commands_of "$doc")
  echo "== $name"
  ((${#cmds[@]})) || echo "  (keine Beispiele)"
  for shown in "${cmds[@]}"; do
    expect=0
    if [[ $shown =~ \#[[:space:]]*Status[[:space:]]+([0-9]+)[[:space:]]*$ ]]; then expect=${BASH_REMATCH[1]}; fi
    cmd=$(sed -E -e "s#postgresql://([^@/ \"']*)@localhost/#postgresql://\1@$pg_socket_host/#g" \
      -e "s#(^|[ =<>\"'])/tmp/#\1$dir/tmp/#g" <<<"$shown")
    status=0
    (cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME -u PGPASSWORD -u PGSERVICE \
      HOME="$dir" XDG_RUNTIME_DIR="$dir/.run" QT_QPA_PLATFORM=offscreen PATH="$build:$PATH" \
      PGHOST="$work/pg" PGUSER=buchhaltung PGDATABASE="$database" timeout 120 bash -o pipefail -c "$cmd") >"$work/out" 2>&1 || status=$?
    n=$((n + 1))
    if ((status == expect)); then
      echo "  ok     $shown"
      if [[ -n ${RASTOLIN_DOCS_SHOW:-} ]]; then sed 's/^/         /' "$work/out"; fi
    else
      echo "  FEHLER $shown"
      echo "         Status $status statt $expect:"
      tail -n 5 "$work/out" | sed 's/^/         /'
      failures=$((failures + 1))
    fi
  done
  total=$((total + n))
}

run_document "$guide" buchhaltung
for page in "${pages[@]}"; do
  case $page in */de/*) run_document "$page" konten ;; *) run_document "$page" accounts ;; esac
done
# The guide shows commands in every chapter; none found means the markers broke.
if (($(commands_of "$guide" | wc -l) < 10)); then
  echo "  FEHLER $guide: weniger als zehn Befehle gefunden"
  failures=$((failures + 1))
fi
if ((failures)); then
  echo "$failures von $total Befehlen der Dokumentation schlugen fehl."
  exit 1
fi
echo "Alle $total Befehle der Dokumentation laufen."
