#!/bin/sh
# Runs a test program inside a private headless Wayland desktop (wayland_session.sh) on a private session bus.
# sway refuses to run as root, so as root the desktop and the test run as the unprivileged user pvwl (created
# when missing), from copies of the programs in a folder of that user's: the build folder may not be
# readable by others.
#   run_in_wayland_session.sh PROGRAM [HELPER_PROGRAM...]
# The helpers are copied beside the program; the program finds them through PV_WAYLAND_HELPERS.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
user=pvwl
work=$(mktemp -d /tmp/pv-wayland-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
for program in "$@"; do cp "$program" "$work/bin/"; done
cp "$here/wayland_session.sh" "$work/bin/"
test_program="$work/bin/$(basename "$1")"
chmod 755 "$work" "$work/bin"
if [ "$(id -u)" = 0 ]; then
  if ! id "$user" >/dev/null 2>&1; then
    useradd --create-home --user-group --shell /bin/sh "$user"
  fi
  chown -R "$user:" "$work"
  status=0
  runuser -u "$user" -- env PV_WAYLAND_HELPERS="$work/bin" \
    dbus-run-session -- sh "$work/bin/wayland_session.sh" "$work" "$test_program" || status=$?
else
  status=0
  env PV_WAYLAND_HELPERS="$work/bin" \
    dbus-run-session -- sh "$work/bin/wayland_session.sh" "$work" "$test_program" || status=$?
fi
exit $status
