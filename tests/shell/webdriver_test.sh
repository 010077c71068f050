#!/usr/bin/env bash
# WebKitWebDriver drives the real program (test runs only: PENNYVALE_AUTOMATION=1): a session opens the main
# window's page, a script reads the bridge and runs a command through it.
set -euo pipefail
program=$1
work=$(mktemp -d)
driver_pid=
# The program the driver started is stopped by its PID too: ending the session closes its windows, not the
# program, and it would outlive the driver.
cleanup() {
  if [ -n "$driver_pid" ]; then
    browser=$(pgrep -P "$driver_pid" || true)
    kill "$driver_pid" 2>/dev/null && wait "$driver_pid" 2>/dev/null || true
    for pid in $browser; do
      kill "$pid" 2>/dev/null || continue
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    done
  fi
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_DATA_HOME=$work/data PENNYVALE_AUTOMATION=1

# A free port: the driver says so at once when the one we picked is taken, so try a few.
for _ in $(seq 10); do
  port=$((20000 + RANDOM % 30000))
  WebKitWebDriver --port="$port" >"$work/driver.log" 2>&1 &
  driver_pid=$!
  for _ in $(seq 50); do
    curl -sf "http://127.0.0.1:$port/status" >/dev/null 2>&1 && break 2
    kill -0 "$driver_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$driver_pid" 2>/dev/null || true
  wait "$driver_pid" 2>/dev/null || true
  driver_pid=
done
[ -n "$driver_pid" ] || { echo "WebKitWebDriver did not start"; cat "$work/driver.log"; exit 1; }

post() { curl -s --max-time 60 -X POST "http://127.0.0.1:$port$1" -H 'content-type: application/json' -d "$2"; }
session=$(post /session "{\"capabilities\":{\"alwaysMatch\":{\"webkitgtk:browserOptions\":{\"binary\":\"$program\",\"args\":[\"--automation\"]}}}}")
id=$(printf '%s' "$session" | sed -n 's/.*"sessionId":"\([^"]*\)".*/\1/p')
[ -n "$id" ] || { echo "no session: $session"; exit 1; }

fail=0
url=$(curl -s "http://127.0.0.1:$port/session/$id/url")
case "$url" in *'pv://localhost/index.html'*) ;; *) echo "unexpected page: $url"; fail=1 ;; esac
label=$(post "/session/$id/execute/sync" '{"script":"return window.__PENNYVALE__.label","args":[]}')
[ "$label" = '{"value":"main"}' ] || { echo "unexpected label: $label"; fail=1; }
level=$(post "/session/$id/execute/async" \
  '{"script":"const done = arguments[0]; window.__PENNYVALE__.invoke(\"get_mic_level\").then(done, (e) => done(\"err:\" + e));","args":[]}')
[ "$level" = '{"value":0}' ] || { echo "unexpected command reply: $level"; fail=1; }
curl -s -X DELETE "http://127.0.0.1:$port/session/$id" >/dev/null || true
[ "$fail" = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit "$fail"
