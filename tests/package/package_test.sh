#!/usr/bin/env bash
# The Debian package as a user meets it: tools/package builds it; lintian (no error or warning),
# desktop-file-validate and appstreamcli check it; apt installs it on this machine; a new unprivileged account
# with a fresh home runs the installed program on its own X server and sound server (installed_program.test.ts:
# a 3 s take, its export, SIGTERM); then nothing may be left that the account wrote outside its home and /tmp.
# The package and the account are removed again, so the machine is left as it was.
#   package_test.sh BUILD_DIR
# Needs root (CI runs as root); skipped (77) without. One run at a time per machine: the package is system-wide.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: package_test.sh BUILD_DIR}" && pwd)

if [ "$(id -u)" != 0 ]; then
  echo "package_test: installing a package and adding an account need root; skipped"
  exit 77
fi

exec 9>/tmp/pennyvale-package-test.lock
flock 9

work=$(mktemp -d /tmp/pv-package-XXXXXX)
chmod 755 "$work"
account="pvpkg$$"
pids=()
installed=0
added=0
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  if [ "$added" = 1 ]; then
    # Whatever the account still runs (the web processes of a program that failed to end) goes first.
    for pid in $(pgrep -u "$account" || true); do kill -KILL "$pid" 2>/dev/null || true; done
    userdel --remove "$account" 2>/dev/null || true
    if id "$account" >/dev/null 2>&1; then echo "package_test: could not remove the account $account" >&2; status=1; fi
  fi
  if [ "$installed" = 1 ]; then
    dpkg --purge pennyvale >/dev/null || { echo "package_test: could not remove the package" >&2; status=1; }
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' pennyvale 2>/dev/null | grep -q "install ok installed"; then
  fail "pennyvale is already installed on this machine; this test installs and removes it, so it stops here"
fi

echo "== building the package"
deb=$(PV_BUILD_DIR="$build" PV_PACKAGE_DIR="$work/package" "$here/tools/package" | tail -n 1)
version=$(sed -n 's/^project(pennyvale VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
[ "$(basename "$deb")" = "pennyvale_${version}_amd64.deb" ] || fail "unexpected package name $deb"

echo "== lintian"
lintian --fail-on error,warning --tag-display-limit 0 "$deb" || fail "lintian found errors or warnings"

echo "== what the package holds"
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for file in /usr/bin/pennyvale /usr/bin/flintwick \
  /usr/lib/pennyvale/gstreamer-plugins/libgstpvautovideoflip.so \
  /usr/share/applications/com.orrindell.pennyvale.desktop \
  /usr/share/metainfo/com.orrindell.pennyvale.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/com.orrindell.pennyvale.svg \
  /usr/share/icons/hicolor/48x48/apps/com.orrindell.pennyvale.png \
  /usr/share/icons/hicolor/256x256/apps/com.orrindell.pennyvale.png \
  /usr/share/man/man1/pennyvale.1.gz /usr/share/man/man1/flintwick.1.gz \
  /usr/share/doc/pennyvale/copyright /usr/share/doc/pennyvale/changelog.gz; do
  grep -qx "$file" "$work/contents" || fail "the package lacks $file"
done
! grep -E '^/usr/(local|include)|\.a$|/webui/' "$work/contents" || fail "the package holds build or source files"
depends=$(dpkg-deb --field "$deb" Depends)
for tool in ffmpeg xdg-utils gstreamer1.0-plugins-good libgtk-3-0 libwebkit2gtk-4.1-0 libpulse0; do
  grep -q "\b$tool\b" <<<"$depends" || fail "Depends lacks $tool: $depends"
done

echo "== desktop-file-validate, appstreamcli validate"
dpkg-deb --extract "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/com.orrindell.pennyvale.desktop"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/com.orrindell.pennyvale.metainfo.xml"
zcat "$work/root/usr/share/man/man1/pennyvale.1.gz" | grep -q '^\.TH PENNYVALE 1' || fail "pennyvale.1 is no manual page"

echo "== installing"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log" >&2; fail "apt could not install the package"; }

echo "== --help and --version without a display"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY pennyvale --version)" = "Pennyvale $version" ] || fail "pennyvale --version"
env -u DISPLAY -u WAYLAND_DISPLAY pennyvale --help | grep -q '^Usage: pennyvale \[OPTION\]' || fail "pennyvale --help"
[ "$(flintwick)" = "Flintwick is only supported on macOS" ] || fail "flintwick"

echo "== a new account"
useradd --create-home --shell /bin/bash "$account"
added=1
home=$(getent passwd "$account" | cut -d: -f6)
uid=$(id -u "$account")
gid=$(id -g "$account")
if [ -e "$home/Desktop" ] || [ -e "$home/Videos" ]; then fail "the new home already has Desktop or Videos"; fi
runtime="$work/runtime"
install -d -m 0700 -o "$uid" -g "$gid" "$runtime"

cat >"$work/pulse.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$runtime/pulse-native
load-module module-null-sink sink_name=speaker sink_properties=device.description=Speaker
load-module module-null-sink sink_name=micfeed sink_properties=device.description=MicFeed
load-module module-remap-source source_name=mic master=micfeed.monitor source_properties=device.description=Microphone
set-default-sink speaker
set-default-source mic
PA
# setpriv and env exec what they run, so a command started in the background keeps the PID given by $!.
as_account=(setpriv --reuid="$uid" --regid="$gid" --init-groups env -i PATH=/usr/bin:/bin HOME="$home"
  USER="$account" LOGNAME="$account" XDG_RUNTIME_DIR="$runtime")
"${as_account[@]}" pulseaudio --daemonize=no -n -F "$work/pulse.pa" --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  --disable-shm=yes --log-target=stderr >"$work/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 400); do
  "${as_account[@]}" PULSE_SERVER="unix:$runtime/pulse-native" pactl info >/dev/null 2>&1 && break
  sleep 0.05
done
"${as_account[@]}" PULSE_SERVER="unix:$runtime/pulse-native" pactl info >/dev/null || fail "the account's PulseAudio did not start"

echo "== the installed program as $account"
(cd "$here/webui" && env -i PATH="$PATH" HOME="$work" NO_COLOR=1 LANG=C.UTF-8 \
  XDG_RUNTIME_DIR="$runtime" PULSE_SERVER="unix:$runtime/pulse-native" NO_AT_BRIDGE=1 \
  PV_PROGRAM=/usr/bin/pennyvale PV_PACKAGE_UID="$uid" PV_PACKAGE_GID="$gid" PV_PACKAGE_HOME="$home" \
  node_modules/.bin/vitest run -c ../tests/package/vitest.config.mts) || fail "the installed program's scenario failed"

echo "== what the account wrote"
kill -TERM "${pids[@]}" 2>/dev/null || true
for _ in $(seq 100); do pgrep -u "$account" >/dev/null || break; sleep 0.1; done
pgrep -u "$account" -a && fail "processes of the account still run after the program ended"
# Found by owner, not by time: other programs of the machine write meanwhile; only the account's are its own.
find / \( -path /proc -o -path /sys -o -path /tmp -o -path "$home" \) -prune -o -user "$account" -print >"$work/outside" 2>/dev/null || true
[ ! -s "$work/outside" ] || { cat "$work/outside" >&2; fail "the account wrote outside its home and /tmp"; }
echo "package_test: passed"
