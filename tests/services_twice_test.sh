#!/usr/bin/env bash
# The test services start and stop cleanly twice in a row, and leave no process behind.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mktemp -d)
trap '"$here/tools/test-services" stop "$dir" >/dev/null 2>&1; rm -rf "$dir"' EXIT
passed=0; failed=0
for round in 1 2; do
  if "$here/tools/test-services" start "$dir" 2>/dev/null && "$here/tools/test-services" exec "$dir" -- pactl info >/dev/null; then
    pids=$(cat "$dir/pids")
    "$here/tools/test-services" stop "$dir"
    alive=0
    for pid in $pids; do kill -0 "$pid" 2>/dev/null && alive=1; done
    if [ "$alive" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "round $round left processes"; fi
  else
    failed=$((failed + 1)); echo "round $round did not start"
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
