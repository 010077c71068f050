#!/usr/bin/env bash
# autovideoflip_test.sh PLUGIN_DIR: a flipped test pattern through `autovideoflip` needs the plugin folder when
# the system's GStreamer has no element of that name, and runs with it.
set -euo pipefail
dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pipeline=(videotestsrc num-buffers=5 ! video/x-raw,width=64,height=48 ! autovideoflip video-direction=horiz ! fakesink)
run() {  # run REGISTRY [PLUGIN_PATH]
  env GST_REGISTRY="$work/$1" ${2:+GST_PLUGIN_PATH="$2"} gst-launch-1.0 -q "${pipeline[@]}" >"$work/$1.log" 2>&1
}
if gst-inspect-1.0 autovideoflip >/dev/null 2>&1; then
  echo "the system has its own autovideoflip; only the run with the folder is checked"
else
  if run without; then echo "FAIL: the pipeline ran without the plugin folder"; exit 1; fi
  grep -q "no element \"autovideoflip\"" "$work/without.log" || { echo "FAIL: unexpected failure:"; cat "$work/without.log"; exit 1; }
fi
run with "$dir" || { echo "FAIL: the pipeline failed with the plugin folder:"; cat "$work/with.log"; exit 1; }
# Into a file first: `grep -q` stops reading at the first match, and under pipefail the inspector's SIGPIPE would
# fail the check.
env GST_REGISTRY="$work/with" GST_PLUGIN_PATH="$dir" gst-inspect-1.0 autovideoflip >"$work/inspect.txt"
grep -q "video-direction" "$work/inspect.txt" || { echo "FAIL: the element has no video-direction property"; exit 1; }
echo "ok"
