// Steps of the recording road in the real program, shared by its scenario files: the toolbar, a source, the
// overlay's start, the control bar's stop, the finished project's files.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import path from "node:path";
import { expect } from "vitest";
import { wait_until, type Program, type XWindow } from "./program";

// A recording scenario waits on a recording, its finalisation and the editor: on a loaded machine one test can
// take minutes, so these tests get more than the suite's default time.
export const SCENARIO_TIMEOUT_MS = 300000;

// `get` gives the file's program once its beforeAll has started it.
export function recording_steps(get: () => Program) {
  const centred = (w: XWindow, width: number, height: number) =>
    w.width === width && w.height === height && w.x === (1920 - width) / 2 && w.y === (1080 - height) / 2;
  const toolbar_shape = (w: XWindow) => w.viewable && centred(w, 960, 120) && w.state.includes("_NET_WM_STATE_ABOVE");
  // The toolbar as the program starts (its configured shape; above once the toolbar mode has been asked for).
  const first_toolbar = (w: XWindow) => w.viewable && centred(w, 960, 120);
  const maximised = (w: XWindow) => w.state.includes("_NET_WM_STATE_MAXIMIZED_VERT") && w.state.includes("_NET_WM_STATE_MAXIMIZED_HORZ");

  const projects_dir = () => path.join(get().data_dir, "com.orrindell.pennyvale", "projects");
  const project_folders = () => (existsSync(projects_dir()) ? readdirSync(projects_dir()).map((f) => path.join(projects_dir(), f)) : []);

  // The video stream of a file as ffprobe sees it.
  function probe(file: string): { width: number; height: number; duration: number } {
    const out = execFileSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height:format=duration",
      "-of", "json", file], { encoding: "utf8" });
    const parsed = JSON.parse(out) as { streams: { width: number; height: number }[]; format: { duration: string } };
    return { width: parsed.streams[0].width, height: parsed.streams[0].height, duration: Number(parsed.format.duration) };
  }

  async function toolbar_ready(): Promise<void> {
    const app = get();
    await app.until_x("Pennyvale", first_toolbar, "the toolbar: 960 x 120, centred");
    await app.screen_point("main", "[data-screen=main] button[data-source=display]");
  }

  // Picks a source on the toolbar and waits for its overlay page.
  async function pick_source(source: "display" | "area" | "window"): Promise<void> {
    const app = get();
    await toolbar_ready();
    await app.click_on("main", `button[data-source=${source}]`);
    await app.wait_x(/^Overlay$/, (ws) => ws.length === 1 && ws[0].viewable, "the overlay shown");
    await app.window("overlay_monitor_0");
    await app.screen_point("overlay_monitor_0", `[data-picker=${source}]`);
  }

  // Waits for the recording to run with the control bar in place of main; returns its folder.
  async function recording_started(before: string[]): Promise<string> {
    const app = get();
    await app.until_x("Recording", (w) => w.viewable, "the control bar shown");
    await app.until_x("Pennyvale", (w) => !w.viewable, "main unmapped while recording");
    await app.wait_x(/^Overlay$/, (ws) => ws.length === 0, "the overlays closed");
    await app.window("recording_control");
    await app.screen_point("recording_control", 'button[aria-label="Stop recording"]:not([disabled])');
    return wait_until(async () => project_folders().find((f) => !before.includes(f)), "the new project folder");
  }

  // Stop on the control bar; the main window opens the finished recording.
  async function stop_from_bar(folder: string, finalized_before: number): Promise<void> {
    const app = get();
    await app.click_on("recording_control", 'button[aria-label="Stop recording"]');
    await app.until_x("Pennyvale", (w) => w.viewable && maximised(w), "main maximised for the editor", 60000);
    await wait_until(async () => (app.log().match(/\[PERF_UI\] recording-finalized/g) ?? []).length > finalized_before,
      "the recording-finalized line", 60000, 200);
    await app.screen_point("main", "[data-screen=editor]");
    await app.wait_x(/^Recording$/, (ws) => ws.length === 0, "the control bar closed").catch(async (error) => {
      // A bar that reports a failure waits in an alert the driver must answer: answered, its stop goes on and
      // closes it, so the next scenario starts from the editor rather than waiting on a blocked page.
      const shown = await app.until_prompt("recording_control", 2000).catch(() => null);
      if (shown === null) throw error;
      await app.answer_prompt("recording_control", true).catch(() => undefined);
      throw new Error(`The control bar stayed open with the alert "${shown}"`);
    });
    for (const file of ["raw.mp4", "events.db", "project.json"]) {
      expect(existsSync(path.join(folder, file)), file).toBe(true);
    }
  }

  // From the toolbar: Display, Start Recording on the overlay, `seconds` of recording, Stop on the control bar;
  // the finished recording's folder.
  async function record_display_take(seconds: number): Promise<string> {
    const app = get();
    const before = project_folders();
    const finalized = finalized_lines();
    await pick_source("display");
    await app.click_on("overlay_monitor_0", "[data-action=start-recording]");
    const folder = await recording_started(before);
    await new Promise((done) => setTimeout(done, seconds * 1000));
    await stop_from_bar(folder, finalized);
    return folder;
  }

  // From the editor of the last recording: the toolbar, Display, Start Recording on the overlay.
  async function record_display_from_toolbar(): Promise<string> {
    const app = get();
    await reset_to_toolbar();
    const before = project_folders();
    await pick_source("display");
    await app.click_on("overlay_monitor_0", "[data-action=start-recording]");
    return recording_started(before);
  }

  // System sound on, on the toolbar (the button names its state).
  async function system_sound_on(): Promise<void> {
    const app = get();
    await toolbar_ready();
    await wait_until(async () => app.script("main", `const b = [...document.querySelectorAll("button")].find((b) => b.textContent.toLowerCase().includes("system audio"));
      if (!b) return null; b.setAttribute("data-test-system-audio", ""); return 1;`), "the system audio's button");
    await app.click_on("main", "[data-test-system-audio]");
    await wait_until(async () => ((await app.script("main", `return document.querySelector("[data-test-system-audio]").textContent`)) as string).toLowerCase().startsWith("system audio"),
      "system sound switched on");
  }

  // The microphone on, on the toolbar: its button then shows the input's level bar.
  async function microphone_on(): Promise<void> {
    const app = get();
    await toolbar_ready();
    if (await app.script("main", `return document.querySelector("[data-testid=mic-level]") ? 1 : 0`)) return;
    // The button reads "No mic" until the sound server has listed its inputs, which takes a while on a busy machine.
    await wait_until(async () => app.script("main", `const b = [...document.querySelectorAll("button")].find((b) => b.textContent.toLowerCase().includes("microphone"));
      if (!b) return null; b.setAttribute("data-test-microphone", ""); return 1;`), "the microphone's button with its input listed");
    await app.click_on("main", "[data-test-microphone]");
    await wait_until(async () => (await app.script("main", `return document.querySelector("[data-testid=mic-level]") ? 1 : null`)) as number | null,
      "the microphone switched on");
  }

  // A sine tone of `hz` (at -18 dBFS) played into a sink until stopped: by default the speaker sink, what the
  // recording's system sound takes.
  function play_tone(hz: number, seconds = 60, sink = "speaker"): ChildProcess {
    const tone = path.join(get().x.folder, `tone-${hz}-${seconds}.wav`);
    execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", `sine=frequency=${hz}:duration=${seconds}`, "-ac", "2", "-y", tone]);
    return spawn("paplay", ["-d", sink, tone], { stdio: "ignore" });
  }

  // A click the recording logs, held down as long as a hand holds one (an instant click is logged too; the
  // recording_road scenario of the control bar clicks so). Then the pointer rests there for `rest_ms`, nudged by
  // a pixel now and then as a hand does, so the cursor is not faded out as idle however slowly a loaded machine
  // runs the steps.
  async function recorded_click(x: number, y: number, rest_ms = 0): Promise<void> {
    const app = get();
    await app.pointer.move(x, y);
    await app.pointer.down();
    await new Promise((done) => setTimeout(done, 200));
    await app.pointer.up();
    const end = Date.now() + rest_ms;
    for (let n = 1; Date.now() < end; n++) {
      await new Promise((done) => setTimeout(done, 250));
      await app.pointer.move(x + (n % 2), y);
    }
  }

  // On the running bar: `before_ms`, a click on Pause, `paused_ms`, a click on Resume, `after_ms`. The button
  // stays where it is while its label changes and the clicks go straight to its point, so the times taken
  // around them bound the pause: the shortest and the longest it can have been.
  async function pause_and_resume(before_ms: number, paused_ms: number, after_ms: number): Promise<[number, number]> {
    const app = get();
    const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));
    // Each click goes where the button is then, as a user's does: the bar's contents may change meanwhile.
    const pause_button = () => app.screen_point("recording_control", 'button[aria-label="Pause recording"]');
    await pause_button();
    await sleep(before_ms);
    const pause_at = await pause_button();
    const pause_from = Date.now();
    await app.pointer.click(pause_at.x, pause_at.y);
    const pause_to = Date.now();
    const resume_button = () => app.screen_point("recording_control", 'button[aria-label="Resume recording"]');
    await resume_button();
    await sleep(paused_ms);
    const resume_at = await resume_button();
    const resume_from = Date.now();
    await app.pointer.click(resume_at.x, resume_at.y);
    const resume_to = Date.now();
    await app.screen_point("recording_control", 'button[aria-label="Pause recording"]');
    await sleep(after_ms);
    return [resume_from - pause_to, resume_to - pause_from];
  }

  const finalized_lines = () => (get().log().match(/\[PERF_UI\] recording-finalized/g) ?? []).length;

  // Back to the toolbar from the editor: the page starts over (the editor's own close is its screen's) and
  // asks for the toolbar's shape, as the editor's close does.
  async function reset_to_toolbar(): Promise<void> {
    const app = get();
    // Closed as the editor's close leaves them, so the page's start does not reopen the last one.
    for (const folder of project_folders()) await app.invoke("main", "set_project_open_state", { projectPath: folder, isOpen: false });
    // The mark goes with the old page, so the toolbar found next is the new page's.
    await app.script_leaving("main", "location.reload();", "window.__pvOldPage = true;");
    await wait_until(async () => (await app.script("main",
      "return !window.__pvOldPage && document.querySelector('[data-screen=main] button[data-source]') ? 1 : null").catch(() => null)),
      "the toolbar page again");
    expect(await app.invoke("main", "set_toolbar_mode")).toEqual({ ok: null });
    await app.until_x("Pennyvale", toolbar_shape, "the toolbar: 960 x 120, centred, above");
    await toolbar_ready();
  }

  return { centred, toolbar_shape, first_toolbar, maximised, projects_dir, project_folders, probe, toolbar_ready, pick_source, recording_started, stop_from_bar, record_display_from_toolbar, record_display_take, pause_and_resume, finalized_lines, reset_to_toolbar, system_sound_on, microphone_on, play_tone, recorded_click };
}
