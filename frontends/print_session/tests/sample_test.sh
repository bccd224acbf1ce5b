#!/usr/bin/env bash
# Runs the printer session's sample job (scripts/print5250_sample) and compares the pages it
# wrote with the expected ones.
#   sample_test.sh SOURCE_FOLDER BUILD_FOLDER
set -euo pipefail
src=$1 build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if ! "$src/scripts/print5250_sample" "$out" "$build" >"$out/run.log" 2>&1; then
  cat "$out/run.log" "$out/partner.log" >&2 || true
  exit 1
fi
cat "$out/run.log"
if ! diff "$src/frontends/print_session/sample/expected.txt" "$out/pages.txt" >&2; then
  cat "$out/partner.log" >&2 || true
  exit 1
fi
if grep -q '^!' "$out/partner.log"; then
  cat "$out/partner.log" >&2
  exit 1
fi
echo "1 passed, 0 failed"
