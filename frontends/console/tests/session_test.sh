#!/usr/bin/env bash
# A whole session through the console front end against the scripted host: the sign-on
# screen, the user and the password typed, Enter, the main menu, PF3 back to the sign-on, and
# the close.
#   session_test.sh SOURCE_FOLDER BUILD_FOLDER
set -euo pipefail
src=$1 build=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
keys='wait Sign On
text QUSER
cursor 7 53
text SECRET
enter
wait Main Menu
wait Signed on as QUSER
pf3
wait Sign On
quit'
if ! printf '%s\n' "$keys" | timeout 120 "$src/scripts/tn5250_session" --build "$build" >"$out" 2>&1; then
  cat "$out" >&2
  exit 1
fi
grep -q "session open over TN5250" "$out"
grep -q "session closed" "$out"
echo "1 passed, 0 failed"
