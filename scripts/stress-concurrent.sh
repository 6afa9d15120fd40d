#!/usr/bin/env bash
# Runs two or three conversions into one target at once, round after round,
# and checks after each round that the pair is wholly one job's and that no
# hidden file is left. As root it runs the jobs as the user nobody in a
# folder that user may write but not read (mode 0333), where a lock must do
# without listing the folder.
#
#   scripts/stress-concurrent.sh CONVERTER GENERATOR ROUNDS [FOLDER]
set -euo pipefail

conv=$1 gen=$2 rounds=$3
work=${4:-}
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/reports" "$work/ref" "$work/out" "$work/bin"
chmod 755 "$work" "$work/reports" "$work/bin"
# A copy beside the reports: the other user may not reach into the
# checkout (a clone in a folder of mode 0700, say).
cp "$conv" "$work/bin/rastolin-convert"
chmod 755 "$work/bin/rastolin-convert"
conv=$work/bin/rastolin-convert
declare -A pair
for r in A B C; do
  "$gen" "$work/reports/$r.lst" 1 "$(printf '%d' "'$r")" >/dev/null
  chmod 644 "$work/reports/$r.lst"
  mkdir -p "$work/ref/$r"
  "$conv" -q -o "$work/ref/$r/Ziel.txt" "$work/reports/$r.lst"
  pair[$r]="$(md5sum <"$work/ref/$r/Ziel.txt" | cut -c1-32) $(md5sum <"$work/ref/$r/Ziel.sql" | cut -c1-32)"
done

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$work/out"
  chmod 0333 "$work/out"
  as_user=(runuser -u nobody --)
fi

mixed=0 hidden=0 failed=0
for ((i = 1; i <= rounds; i++)); do
  jobs=$((2 + i % 2))
  pids=()
  for r in A B C; do
    [ ${#pids[@]} -lt $jobs ] || break
    "${as_user[@]}" "$conv" -q -o "$work/out/Ziel.txt" "$work/reports/$r.lst" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || failed=$((failed + 1)); done
  now="$(md5sum <"$work/out/Ziel.txt" | cut -c1-32) $(md5sum <"$work/out/Ziel.sql" | cut -c1-32)"
  if [ "$now" != "${pair[A]}" ] && [ "$now" != "${pair[B]}" ] && [ "$now" != "${pair[C]}" ]; then
    mixed=$((mixed + 1))
    echo "round $i ($jobs jobs): the pair is mixed"
  fi
  left=$(find "$work/out" -mindepth 1 -name '.*' | wc -l)
  if [ "$left" -ne 0 ]; then
    hidden=$((hidden + left))
    echo "round $i: hidden files: $(ls -A "$work/out" | tr '\n' ' ')"
    find "$work/out" -mindepth 1 -name '.*' -delete
  fi
done
echo "concurrent jobs: $rounds rounds of 2 or 3 jobs$([ ${#as_user[@]} -gt 0 ] && echo ' as nobody in a folder of mode 0333'):" \
  "failed jobs: $failed, mixed pairs: $mixed, hidden files left: $hidden"
[ "$mixed" -eq 0 ] && [ "$hidden" -eq 0 ] && [ "$failed" -eq 0 ]
