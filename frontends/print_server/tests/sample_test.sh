#!/usr/bin/env bash
# Runs the print server's sample job (scripts/print_sample) and checks the printed file: the
# sample report with CR LF line ends and its form feed, the trailing line end held back.
#   sample_test.sh SOURCE_FOLDER BUILD_FOLDER
set -euo pipefail
src=$1 build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if ! "$src/scripts/print_sample" "$out" "$build" >"$out/run.log" 2>&1; then
  cat "$out/run.log" "$out/host.log" >&2 || true
  exit 1
fi
cat "$out/run.log"
want=$(mktemp)
trap 'rm -rf "$out" "$want"' EXIT
# The report as printed: every line end CR LF, the last one held back.
sed 's/$/\r/' "$src/frontends/print_server/sample/report.txt" | head -c -2 >"$want"
if ! cmp "$want" "$out/job001.txt"; then
  diff <(tr -d '\r' <"$want") <(tr -d '\r' <"$out/job001.txt") | head -20 >&2 || true
  exit 1
fi
[ ! -e "$out/job002.txt" ] || { echo "more than one job" >&2; exit 1; }
echo "1 passed, 0 failed"
