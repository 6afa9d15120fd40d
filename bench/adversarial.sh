#!/usr/bin/env bash
# Times the converter on report shapes that punish non-linear algorithms:
#   bash bench/adversarial.sh
# Prints wall time and peak RSS for each; all must grow linearly with size.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
conv="$repo/build/rastolin-convert"
work=$(mktemp -d "${TMPDIR:-/tmp}/rastolin-adv.XXXXXX")
trap 'rm -rf "$work"' EXIT

run() { # label file
  /usr/bin/time -o "$work/time" -f "%e %M" "$conv" -q "$2" >/dev/null 2>"$work/err" || true
  local t kb bytes
  read -r t kb < <(tail -1 "$work/time")
  bytes=$(stat -c %s "$2")
  awk -v l="$1" -v t="$t" -v kb="$kb" -v b="$bytes" 'BEGIN {
    printf "  %-44s %7.1f MB %7.2f s %7.0f MB RSS (%.2f x input)\n", l, b / 1048576, t, kb / 1024, kb * 1024 / b }'
  [[ -s "$work/err" ]] && sed 's/^/      /' "$work/err" | head -2
  rm -f "$work"/*_lst.txt "$work"/*_lst.sql
}

python3 - "$work" <<'PY'
import sys
w = sys.argv[1]
with open(f"{w}/hugeline.lst", "wb") as f:
    f.write(b"ANFANG\r\nKONTO NAME\r\n1     " + b"x" * (100 << 20) + b"\r\n")
    f.write(b"2     Huber\r\n" * 1_000_000 + b"ENDE\r\n")
with open(f"{w}/onechar.lst", "wb") as f:
    f.write(b"ANFANG\r\nK N\r\n" + b"".join(bytes([48 + i % 10]) + b"\r\n" for i in range(10)) * 1_000_000 + b"ENDE\r\n")
with open(f"{w}/quotes.lst", "wb") as f:
    f.write(b"ANFANG\r\nA B\r\n1 " + b' "' * (25 << 20) + b"\r\nENDE\r\n")
with open(f"{w}/onlyquotes.lst", "wb") as f:
    f.write(b"ANFANG\r\nA B\r\n1 " + b'"' * (100 << 20) + b"\r\nENDE\r\n")
with open(f"{w}/fifty.lst", "wb") as f:
    f.write(b"ANFANG\r\n" + b" ".join(b"C%03d" % i for i in range(50)) + b"\r\n")
    row = b" ".join(b"%4d" % (i % 10000) for i in range(50)) + b"\r\n"
    f.write(row * 1_000_000 + b"ENDE\r\n")
# Every line the same: all but the first are page headers, which once kept the
# end-marker window's first line, and the buffer behind it, alive.
with open(f"{w}/same.lst", "wb") as f:
    f.write(b"1234567890 gleiche Zeile, immer wieder\r\n" * 5_000_000)
with open(f"{w}/nobreak.lst", "wb") as f:
    f.write(b"x" * (256 << 20))
PY
echo "adversarial shapes"
run "one 100 MB line among a million short lines" "$work/hugeline.lst"
run "10 million lines of one character" "$work/onechar.lst"
run "a 50 MB line of blanks and double quotes" "$work/quotes.lst"
run "a 100 MB line of double quotes" "$work/onlyquotes.lst"
run "a 50-column header over a million rows" "$work/fifty.lst"
run "200 MB of one line over and over" "$work/same.lst"
run "256 MB without a line break" "$work/nobreak.lst"
echo "memory: the longest line plus the row made from it, about twice the line;"
echo "  a line of double quotes, each doubled in its row, takes about three times."
