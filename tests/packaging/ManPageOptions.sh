#!/bin/sh
# Every option the converter's help names is described in each manual page
# given, where groff writes a hyphen as "\-".
# Usage: ManPageOptions.sh RASTOLIN-CONVERT PAGE...
set -eu
convert=$1
shift
options=$("$convert" --help | grep -oE -- '(^|[[:space:],])--?[a-zA-Z][a-zA-Z-]*' | sed 's/^[[:space:],]*//' | sort -u)
[ -n "$options" ] || { echo "no options in the help" >&2; exit 1; }
missing=0
for page in "$@"; do
  for option in $options; do
    escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
    if ! grep -q -- "$escaped" "$page"; then
      echo "$page: $option is not described" >&2
      missing=1
    fi
  done
done
exit $missing
