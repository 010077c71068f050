#!/bin/sh
# Runs a command inside a headless Wayland desktop of its own: PipeWire, WirePlumber, a PulseAudio sound server
# (a "mic" source that hears the "micfeed" sink), a compositor with one output ($PV_WAYLAND_OUTPUT_SIZE or
# 640x480; no Xwayland) and xdg-desktop-portal with that desktop's back end. $PV_WAYLAND_DESKTOP picks the
# desktop:
# - sway (the default): sway on its headless back end with the pixman renderer, and the wlroots portal back end
#   set to share that output without asking. Without a GPU that back end refuses to cast unless the compositor
#   names a DMA-BUF format besides shared memory; it reaches sway through
#   $PV_WAYLAND_HELPERS/wayland_screencopy_proxy, which names one (see there), and then casts from shared memory.
# - gnome: GNOME Shell headless on a virtual monitor (Mesa's software renderer), with GNOME's portal back end,
#   which asks through its own share dialog (the tests answer it through the accessibility bus).
# Meant to run inside dbus-run-session, as a user who is not root (sway refuses root). Every process it starts
# is stopped by its PID when the command ends; the command's exit status is this script's.
#   wayland_session.sh WORKDIR COMMAND [ARGS...]
set -u
work=$1
shift
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home" XDG_DATA_HOME="$work/home/data"
export XDG_CONFIG_HOME="$work/home/config"
desktop=${PV_WAYLAND_DESKTOP:-sway}
case "$desktop" in
  sway) export WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 XDG_CURRENT_DESKTOP=sway ;;
  # GNOME Shell asks the system bus for logind, accounts and the like; the private bus stands in for it, where
  # none of them is, as on a machine without them.
  gnome) export XDG_CURRENT_DESKTOP=GNOME DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" ;;
  *) echo "wayland session: unknown desktop $desktop" >&2; exit 2 ;;
esac
export XDG_SESSION_TYPE=wayland
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME/xdg-desktop-portal-wlr"
chmod 700 "$XDG_RUNTIME_DIR"
# Services the bus starts on demand (the document portal, the permission store) get this session's folders.
dbus-update-activation-environment XDG_RUNTIME_DIR HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CURRENT_DESKTOP \
  XDG_SESSION_TYPE ${DBUS_SYSTEM_BUS_ADDRESS:+DBUS_SYSTEM_BUS_ADDRESS}
logs="$work/logs"
mkdir -p "$logs"
pids=""

stop_all() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  for pid in $pids; do
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    kill -9 "$pid" 2>/dev/null
  done
  # Services the bus started on demand are the bus daemon's children; they go with it, but not before.
  for bus in $(ps -o pid= --ppid "$PPID" 2>/dev/null); do
    [ "$bus" = $$ ] && continue
    for pid in $(ps -o pid= --ppid "$bus" 2>/dev/null); do kill "$pid" 2>/dev/null; done
  done
}

fail() {
  echo "wayland session: $*" >&2
  for f in "$logs"/*.log; do echo "== $f" >&2; tail -n 20 "$f" >&2; done
  stop_all
  exit 1
}

pipewire > "$logs/pipewire.log" 2>&1 &
pids="$pids $!"
pipewire_pid=$!
i=0
until [ -S "$XDG_RUNTIME_DIR/pipewire-0" ]; do
  i=$((i + 1)); [ $i -gt 100 ] && fail "PipeWire did not start"; sleep 0.1
done
wireplumber > "$logs/wireplumber.log" 2>&1 &
pids="$pids $!"
# A sound server with a microphone that hears what is played into its "micfeed" sink: the PulseAudio daemon
# the other recording tests use (tools/test-services), whose timing reports the beep stimulus relies on; PipeWire's
# own PulseAudio service reported the beeps' play times up to a quarter of a second off here.
unset PULSE_SERVER
cat > "$work/pulse.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse-native
load-module module-null-sink sink_name=micfeed sink_properties=device.description=MicFeed
load-module module-remap-source source_name=mic master=micfeed.monitor source_properties=device.description=Microphone
set-default-source mic
PA
pulseaudio --daemonize=no -n -F "$work/pulse.pa" --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  --disable-shm=yes --log-target=stderr > "$logs/pulse.log" 2>&1 &
pids="$pids $!"
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse-native"
i=0
until pactl info > /dev/null 2>&1; do
  i=$((i + 1)); [ $i -gt 100 ] && fail "PulseAudio did not start"; sleep 0.1
done

# Asked by name only (NameHasOwner): a call to a name not yet there would have the bus start another copy of
# its service, with the bus's environment rather than this desktop's.
has_owner() {
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner "$1" \
    2>/dev/null | grep -q true
}
wait_for_owner() {  # NAME WHAT
  i=0
  until has_owner "$1"; do
    i=$((i + 1)); [ $i -gt 150 ] && fail "$2 did not start"; sleep 0.2
  done
}
wait_for_socket() {  # WHAT; sets socket
  i=0
  until socket=$(ls "$XDG_RUNTIME_DIR" | grep -E '^wayland-[0-9]+$' | head -n 1) && [ -n "$socket" ]; do
    i=$((i + 1)); [ $i -gt 150 ] && fail "$1 did not start"; sleep 0.1
  done
  export WAYLAND_DISPLAY="$socket"
}

start_sway() {
  # No Xwayland: a desktop of Wayland programs alone, where nothing the program does may need an X server.
  printf 'output HEADLESS-1 resolution %s\ndefault_border none\nxwayland disable\n' \
    "${PV_WAYLAND_OUTPUT_SIZE:-640x480}" > "$work/sway.conf"
  sway -c "$work/sway.conf" > "$logs/sway.log" 2>&1 &
  pids="$pids $!"
  compositor_pid=$!
  wait_for_socket sway
  # swaymsg finds the desktop's IPC socket by this name; sway gives it only to the programs it starts.
  export SWAYSOCK="$XDG_RUNTIME_DIR/sway-ipc.$(id -u).$compositor_pid.sock"

  "$PV_WAYLAND_HELPERS/wayland_screencopy_proxy" "$XDG_RUNTIME_DIR/$socket" "$XDG_RUNTIME_DIR/wayland-shm" \
    > "$logs/proxy.log" 2>&1 &
  pids="$pids $!"
  i=0
  until grep -q listening "$logs/proxy.log"; do
    i=$((i + 1)); [ $i -gt 100 ] && fail "the screencopy proxy did not start"; sleep 0.1
  done

  printf '[screencast]\nchooser_type=none\noutput_name=HEADLESS-1\n' > "$XDG_CONFIG_HOME/xdg-desktop-portal-wlr/config"
  WAYLAND_DISPLAY=wayland-shm /usr/libexec/xdg-desktop-portal-wlr -l DEBUG > "$logs/xdpw.log" 2>&1 &
  pids="$pids $!"
  portal_backend_pid=$!
  wait_for_owner org.freedesktop.impl.portal.desktop.wlr "the wlroots portal back end"
}

start_gnome() {
  # Xwayland off as on sway (--no-x11); the shell's own services it cannot find (a session manager, evolution)
  # only cost it a warning.
  gnome-shell --headless --virtual-monitor "${PV_WAYLAND_OUTPUT_SIZE:-640x480}" --wayland --no-x11 \
    > "$logs/gnome-shell.log" 2>&1 &
  pids="$pids $!"
  compositor_pid=$!
  wait_for_socket "GNOME Shell"
  wait_for_owner org.gnome.Mutter.ScreenCast "GNOME Shell's screen cast"
  wait_for_owner org.gnome.Shell.Introspect "GNOME Shell's window list"
  dbus-update-activation-environment WAYLAND_DISPLAY
  /usr/libexec/xdg-desktop-portal-gnome > "$logs/xdp-gnome.log" 2>&1 &
  pids="$pids $!"
  portal_backend_pid=$!
  wait_for_owner org.freedesktop.impl.portal.desktop.gnome "GNOME's portal back end"
}

start_$desktop
/usr/libexec/xdg-desktop-portal -v > "$logs/xdp.log" 2>&1 &
pids="$pids $!"
wait_for_owner org.freedesktop.portal.Desktop "the desktop portal"

# The desktop's processes, for benchmarks that count what they spend on a recording.
export PV_WAYLAND_PIDS="pipewire=$pipewire_pid $desktop=$compositor_pid portal_backend=$portal_backend_pid"
"$@"
status=$?
if [ $status -ne 0 ]; then
  for f in "$logs"/*.log; do echo "== $f" >&2; tail -n 30 "$f" >&2; done
fi
stop_all
exit $status
