// Records a display from the toolbar again and again and prints where the time goes: Display press to the
// overlay's first frame, Start press to recording-started, recording-started to the control bar's first
// frame, Stop press to the editor view. The peer: the same create, start and stop through pennyvale-driver on
// the same kind of screen. Goal: Start press to recording-started at most 1.3 times the driver's create +
// start (the start cue adds 60-100 ms).
import { it } from "vitest";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { start_program, wait_until, type Program } from "../../tests/ui/harness/program";
import { recording_steps } from "../../tests/ui/harness/recording_steps";
import { start_x_server } from "../../tests/ui/harness/x_server";

const runs = Number(process.env.PV_BENCH_RUNS ?? 10);
const driver_path = process.env.PV_DRIVER ?? path.join(process.cwd(), "../build/bin/pennyvale-driver");
const recording_ms = 1000;

// "2026-12-14T09:30:01.123456Z  INFO ..." → milliseconds since the epoch.
const stamp = (line: string) => Date.parse(`${/^(\S+)Z/.exec(line)![1].slice(0, 23)}Z`);
const at_ms = (line: string) => Number(/"at_ms":(\d+)/.exec(line)?.[1]);
const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const row = (name: string, values: number[]) =>
  `${name.padEnd(44)} median ${median(values).toFixed(0).padStart(6)} ms   min ${Math.min(...values).toFixed(0).padStart(6)}   max ${Math.max(...values).toFixed(0).padStart(6)}`;

// The log lines after a mark, found by their text.
function after(app: Program, from_line: number, text: string): string | undefined {
  return app.log().split("\n").slice(from_line).find((l) => l.includes(text));
}

async function ui_side(): Promise<Record<string, number[]>> {
  const app = await start_program();
  const steps = recording_steps(() => app);
  const figures: Record<string, number[]> = { display_to_overlay: [], start_to_started: [], started_to_controls: [], stop_to_editor: [],
    press_to_clicked: [], clicked_to_project: [], project_to_cue: [], cue_to_started: [] };
  try {
    for (let n = 0; n <= runs; ++n) {
      if (n > 0) await steps.reset_to_toolbar();
      else await steps.toolbar_ready();
      const before = steps.project_folders();
      const display = await app.screen_point("main", "button[data-source=display]");
      let mark = app.log().split("\n").length - 1;
      const display_at = Date.now();
      await app.pointer.click(display.x, display.y);
      const painted = await wait_until(async () => after(app, mark, "[PERF_UI] overlay-first-paint"), "the overlay's first frame", 60000, 5);
      const start = await app.screen_point("overlay_monitor_0", "[data-action=start-recording]");
      mark = app.log().split("\n").length - 1;
      const mark_start = mark;
      const start_at = Date.now();
      await app.pointer.click(start.x, start.y);
      const started = await wait_until(async () => after(app, mark, "[PERF_UI] recording-started"), "recording-started", 60000, 5);
      const controls = await wait_until(async () => after(app, mark, "[PERF_UI] control-first-paint"), "the control bar's first frame", 60000, 5);
      const folder = await steps.recording_started(before);
      await new Promise((done) => setTimeout(done, recording_ms));
      const stop = await app.screen_point("recording_control", 'button[aria-label="Stop recording"]');
      mark = app.log().split("\n").length - 1;
      const stop_at = Date.now();
      await app.pointer.click(stop.x, stop.y);
      const editor = await wait_until(async () => after(app, mark, "[PERF_UI] editor-view-committed"), "the editor view", 60000, 5);
      await wait_until(async () => after(app, mark, "[PERF_UI] recording-finalized"), "recording-finalized", 60000, 20);
      void folder;
      if (n === 0) continue;  // the first round warms WebKit's caches and the encoder
      figures.display_to_overlay.push(at_ms(painted) - display_at);
      figures.start_to_started.push(at_ms(started) - start_at);
      figures.started_to_controls.push(at_ms(controls) - at_ms(started));
      // Where the start's time goes, from the start flow's own lines.
      const clicked = at_ms(after(app, mark_start, "[PERF_UI] start-clicked") ?? "");
      const project = at_ms(after(app, mark_start, "[PERF_UI] project-ready") ?? "");
      const cue = at_ms(after(app, mark_start, "[PERF_UI] start-cue-completed") ?? "");
      figures.press_to_clicked.push(clicked - start_at);
      figures.clicked_to_project.push(project - clicked);
      figures.project_to_cue.push(cue - project);
      figures.cue_to_started.push(at_ms(started) - cue);
      figures.stop_to_editor.push(at_ms(editor) - stop_at);
    }
  } finally {
    await app.stop();
  }
  return figures;
}

// The driver's create + start, and its stop, on a private X server of the same size.
async function driver_side(): Promise<{ create_start: number[]; stop: number[] }> {
  const x = await start_x_server({});
  const home = mkdtempSync(path.join(tmpdir(), "pv-bench-driver-"));
  const child = spawn(driver_path, [], { env: x.env({ XDG_DATA_HOME: home, HOME: home, NO_AT_BRIDGE: "1" }), stdio: ["pipe", "pipe", "ignore"] });
  const replies = new Map<string, (line: Record<string, unknown>) => void>();
  createInterface({ input: child.stdout! }).on("line", (text) => {
    const line = JSON.parse(text) as Record<string, unknown>;
    const id = typeof line.id === "string" ? line.id : null;
    if (id && replies.has(id)) {
      replies.get(id)!(line);
      replies.delete(id);
    }
  });
  let next = 0;
  const call = (command: string, args: Record<string, unknown> = {}) =>
    new Promise<Record<string, unknown>>((resolve) => {
      const id = `c${next++}`;
      replies.set(id, resolve);
      child.stdin!.write(`${JSON.stringify({ invoke: command, args, id })}\n`);
    });
  const figures = { create_start: [] as number[], stop: [] as number[] };
  try {
    await wait_until(async () => "ok" in (await call("get_permission_status")), "the driver", 60000, 200);
    for (let n = 0; n <= runs; ++n) {
      const begin = performance.now();
      const project = await call("create_recording_project");
      if (!("ok" in project)) throw new Error(`create: ${JSON.stringify(project)}`);
      const output_dir = (project.ok as { path: string }).path;
      const started = await call("start_recording", { config: { output_dir, frame_rate: 30, target: { type: "display", display_id: 1 }, display_id: 1,
        show_cursor: true, hide_desktop_icons: false, mic_enabled: false, audio_enabled: false } });
      if (!("ok" in started)) throw new Error(`start: ${JSON.stringify(started)}`);
      const started_at = performance.now();
      await new Promise((done) => setTimeout(done, recording_ms));
      const stop_from = performance.now();
      const stopped = await call("stop_recording");
      if (!("ok" in stopped)) throw new Error(`stop: ${JSON.stringify(stopped)}`);
      if (n === 0) continue;
      figures.create_start.push(started_at - begin);
      figures.stop.push(performance.now() - stop_from);
    }
  } finally {
    child.stdin!.end(`${JSON.stringify({ invoke: "exit_app" })}\n`);
    await wait_until(async () => child.exitCode !== null || child.signalCode !== null, "the driver to end", 30000).catch(() => child.kill("SIGKILL"));
    await x.stop();
    rmSync(home, { recursive: true, force: true });
  }
  return figures;
}

it("ui_record_start", async () => {
  const ui = await ui_side();
  const driver = await driver_side();
  const lines = [
    `ui_record_start: ${runs} display recordings from the toolbar, ${runs} through pennyvale-driver (after one warm-up each)`,
    row("Display press -> overlay first paint", ui.display_to_overlay),
    row("Start press -> recording-started", ui.start_to_started),
    row("  press -> start flow begins", ui.press_to_clicked),
    row("  create_recording_project", ui.clicked_to_project),
    row("  start cue", ui.project_to_cue),
    row("  start_recording -> event in the page", ui.cue_to_started),
    row("recording-started -> control bar first paint", ui.started_to_controls),
    row("Stop press -> editor view committed", ui.stop_to_editor),
    row("driver: create + start", driver.create_start),
    row("driver: stop", driver.stop),
    `ratio Start press -> recording-started / driver create + start: ${(median(ui.start_to_started) / median(driver.create_start)).toFixed(2)} (goal <= 1.3)`,
  ];
  console.log(lines.join("\n"));
}, 3_600_000);
