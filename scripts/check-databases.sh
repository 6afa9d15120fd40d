#!/usr/bin/env bash
# Loads the SQL script of the sample report into PostgreSQL and MariaDB (both
# from Debian, started here on this machine only) and prints what each made
# of it. Not part of the tests: it installs and starts two servers.
set -uo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
bash "$repo/scripts/ensure-packages.sh" postgresql mariadb-server
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$repo/examples/Mai.lst" "$work/"
printf 'ANFANG\r\nNR   WERT\r\n1    C:\\temp\\neu\r\nENDE\r\n' > "$work/bs.lst"
"$repo/build/rastolin-convert" -q "$work/Mai.lst"
"$repo/build/rastolin-convert" -q "$work/bs.lst"
chmod -R a+rX "$work"

echo "== PostgreSQL"
pg_ctlcluster 15 main start 2>/dev/null || true
su postgres -c "psql -q -c 'DROP TABLE IF EXISTS abr33a' -c 'CREATE TABLE abr33a (sel text, dvn text, ktonr text, name text, ort text, betrag text)'"
# The script is in code page 1252, so the client has to say so.
su postgres -c "PGCLIENTENCODING=WIN1252 psql -f '$work/Mai_lst.sql'" 2>&1 | head -3

echo "== MariaDB, default sql_mode"
service mariadb start >/dev/null 2>&1 || mysqld_safe >/dev/null 2>&1 &
for _ in $(seq 30); do mysqladmin ping >/dev/null 2>&1 && break; sleep 1; done
mysql -e "SELECT @@sql_mode; CREATE DATABASE IF NOT EXISTS r; USE r; DROP TABLE IF EXISTS ABR33a;
  CREATE TABLE ABR33a (Sel TEXT, DVN TEXT, NR TEXT, WERT TEXT) CHARACTER SET latin1;"
mysql r < "$work/bs_lst.sql" && mysql r -e "SELECT HEX(WERT) FROM ABR33a"
echo "== MariaDB, with NO_BACKSLASH_ESCAPES"
mysql r -e "DELETE FROM ABR33a"
{ echo "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES');"; cat "$work/bs_lst.sql"; } | mysql r
mysql r -e "SELECT HEX(WERT) FROM ABR33a"
echo "(the value is 433A5C74656D705C6E6575, C:\\temp\\neu)"
