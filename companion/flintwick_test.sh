#!/usr/bin/env bash
# Checks flintwick's exact output bytes, that arguments change nothing, and the failure on an unwritable stdout.
set -u
bin=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
expected=$(printf 'Flintwick is only supported on macOS\n' | od -An -tx1)
passed=0
failed=0
check() { if eval "$2"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi; }

"$bin" >"$tmp/out"; status=$?
check "exit status 0" '[ "$status" -eq 0 ]'
check "exact bytes" '[ "$(od -An -tx1 <"$tmp/out")" = "$expected" ]'

"$bin" --help -x "two words" >"$tmp/args"; status=$?
check "arguments ignored" '[ "$status" -eq 0 ] && cmp -s "$tmp/out" "$tmp/args"'

"$bin" >/dev/full 2>"$tmp/err"; status=$?
check "unwritable stdout fails" '[ "$status" -ne 0 ]'
check "failure reported on stderr" 'grep -q "cannot write" "$tmp/err"'

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
