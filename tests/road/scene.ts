// What changes on the screen while a take records: two terminal windows (xterm) in known places, clear of the
// toolbar in the middle of the screen. One shows a clock as large text, updated four times a second; the other
// moves a block across a line every tenth of a second, echoes what is typed into it, and every 40 steps lights a
// white bar while a short beep plays into the speaker sink (what the take's system sound records), so the
// picture and the sound carry the same events.
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import type { Rect, XServer } from "../ui/harness/x_server";
import type { Program } from "../ui/harness/program";

// Frequencies no other test plays into the shared sinks (they may run at the same time).
export const BEEP_HZ = 1250;
export const MIC_HZ = 950;

const MOTION_SCRIPT = `
beep=$1
i=0
typed=""
printf '\\033[?25l'
while :; do
  if [ $((i % 40)) -eq 0 ]; then paplay -d speaker "$beep" & fi
  pos=$((i % 30))
  printf '\\033[H\\033[2K%*s\\033[7m      \\033[0m\\n' "$pos" ''
  if [ $((i % 40)) -lt 4 ]; then printf '\\033[2K\\033[7m%40s\\033[0m\\n' ''; else printf '\\033[2K\\n'; fi
  printf '\\033[2K%s' "$typed"
  if IFS= read -r -s -t 0.1 -n 1 c; then typed="$typed$c"; fi
  i=$((i + 1))
done
`;

const CLOCK_SCRIPT = `printf '\\033[?25l'; while :; do printf '\\r%s' "$(date +%H:%M:%S)"; sleep 0.25; done`;

export interface Scene {
  clock: Rect;  // the clock window's client area on the screen
  motion: Rect;
  flash_bar: Rect;  // the bar that lights with each beep
}

const font = ["-fa", "DejaVu Sans Mono", "-bg", "black", "-fg", "white", "-bw", "0", "+sb"];

// A terminal's shell runs in a session of its own, and so in a scheduling autogroup of its own: the nice of the
// test's processes says nothing about it. On two busy cores the kernel was seen leaving that group's processes
// runnable for minutes, so the scene stopped drawing; the group is given the weight of a nice -10 process, as a
// desktop's terminal gets its share. Without root, or without autogroups, the scene runs as it is.
function raise_shell_group(terminal_pid: number): void {
  try {
    const shells = readFileSync(`/proc/${terminal_pid}/task/${terminal_pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean);
    for (const shell of shells) writeFileSync(`/proc/${shell}/autogroup`, "-10");
  } catch {
    // the scene keeps the kernel's default share
  }
}

export async function start_scene(app: Program): Promise<Scene> {
  const x: XServer = app.x;
  const beep = path.join(x.folder, "beep.wav");
  execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", `sine=frequency=${BEEP_HZ}:duration=0.3`, "-af", "volume=0.5", "-ac", "2", "-y", beep]);
  const motion_script = path.join(x.folder, "motion.sh");
  writeFileSync(motion_script, MOTION_SCRIPT);
  const terminals = [
    x.start_child("xterm", ["-T", "pv-clock", "-geometry", "10x1+120+100", ...font, "-fs", "44", "-e", "bash", "-c", CLOCK_SCRIPT]),
    x.start_child("xterm", ["-T", "pv-motion", "-geometry", "40x4+120+760", ...font, "-fs", "22", "-e", "bash", motion_script, beep]),
  ];
  const clock = await app.until_x_any("pv-clock", (w) => w.viewable, "the clock window");
  const motion = await app.until_x_any("pv-motion", (w) => w.viewable, "the moving window");
  for (const terminal of terminals) if (terminal.pid) raise_shell_group(terminal.pid);
  const line = motion.height / 4;
  return {
    clock: { x: clock.x, y: clock.y, width: clock.width, height: clock.height },
    motion: { x: motion.x, y: motion.y, width: motion.width, height: motion.height },
    flash_bar: { x: motion.x + 4, y: Math.round(motion.y + line * 1.2), width: motion.width - 8, height: Math.round(line * 0.6) },
  };
}

// A continuous tone into the microphone's sink until stopped.
export function mic_tone(app: Program, seconds: number) {
  const tone = path.join(app.x.folder, `mic-${MIC_HZ}.wav`);
  execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", `sine=frequency=${MIC_HZ}:duration=${seconds}`, "-af", "volume=0.4", "-ac", "1", "-y", tone]);
  return app.x.start_child("paplay", ["-d", "micfeed", tone]);
}
