// The camera window in the real program with WebKit's mock camera: switched on from the toolbar, recorded with
// a display recording, paused and resumed in one (on a quiet and on a busy machine), and closed in the middle
// of one. Every camera file that is kept decodes without an error.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { start_program, wait_until, type Program } from "../harness/program";
import { SCENARIO_TIMEOUT_MS, recording_steps } from "../harness/recording_steps";
import busy_machine from "../../road/busy_machine";

let app: Program;
beforeAll(async () => {
  app = await start_program();
}, SCENARIO_TIMEOUT_MS);
afterAll(async () => {
  await app?.stop();
});

const { project_folders, probe, reset_to_toolbar, pick_source, recording_started, stop_from_bar, pause_and_resume, finalized_lines } =
  recording_steps(() => app);

// Display and Start Recording, with the camera as the toolbar has it.
async function start_display_recording(): Promise<string> {
  const before = project_folders();
  await pick_source("display");
  await app.click_on("overlay_monitor_0", "[data-action=start-recording]");
  return recording_started(before);
}

async function camera_on(): Promise<void> {
  await app.listen("main", ["camera-recorder-ready", "camera-recorder-error"]);
  await app.click_on("main", "button[data-toggle=camera]:not([disabled])");
  // The camera page acquires the mock camera before it is ready: on a loaded machine that takes a while.
  await app.until_x("Camera", (w) => w.viewable, "the camera window", 90000);
  await app.until_heard("main", "camera-recorder-ready", 1, 90000);
}

function codec_of(file: string): string {
  const out = execFileSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name", "-of", "csv=p=0", file],
    { encoding: "utf8" });
  return out.trim();
}

// What the decoder says about every frame of the file: nothing for a whole file.
function decode_errors(file: string): string {
  const run = spawnSync("ffmpeg", ["-v", "error", "-nostdin", "-i", file, "-f", "null", "-"], { encoding: "utf8" });
  return `${run.stderr}${run.status === 0 ? "" : `exit ${run.status}`}`;
}

// The camera's recorded length against the take: it records from its own start (a timing line of the camera
// page, on the page's clock) to the stop click, less the pause (`paused_ms`: the shortest and longest it can
// have been).
function camera_take(folder: string, paused_ms: [number, number]) {
  const log = app.log();
  const camera_from = Number([...log.matchAll(/\[PERF_UI\] camera-recording-started \{"at_ms":(\d+)/g)].at(-1)![1]);
  const stop_clicked = Number([...log.matchAll(/\[PERF_UI\] stop-clicked \{"at_ms":(\d+)/g)].at(-1)![1]);
  const running_ms = stop_clicked - camera_from;
  const duration = probe(path.join(folder, "raw_camera.mp4")).duration;
  return { running_ms, duration, shortest: (running_ms - paused_ms[1]) / 1000, longest: (running_ms - paused_ms[0]) / 1000 };
}

// The top-level boxes of an MP4 file, by type.
function boxes(file: string): string[] {
  const data = readFileSync(file);
  const types: string[] = [];
  for (let at = 0; at + 8 <= data.length;) {
    let size = data.readUInt32BE(at);
    if (size === 1) size = Number(data.readBigUInt64BE(at + 8));
    if (size === 0) size = data.length - at;
    types.push(data.subarray(at + 4, at + 8).toString("latin1"));
    if (size < 8) break;
    at += size;
  }
  return types;
}

describe("camera", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  it("switched on in the toolbar: a moving preview, the recorder ready, and a camera file with the recording", async () => {
    await app.until_x("Pennyvale", (w) => w.viewable && w.width === 960, "the toolbar");
    await camera_on();
    // The mock camera moves: two pictures of the preview half a second apart differ.
    const first = await app.page_screenshot("camera");
    await new Promise((done) => setTimeout(done, 500));
    const second = await app.page_screenshot("camera");
    expect(first.equals(second)).toBe(false);
    expect(await app.script("camera", "return getComputedStyle(document.querySelector('[data-testid=camera-preview]')).transform")).toMatch(/^matrix\(-1, 0, 0, 1/);

    const folder = await start_display_recording();
    await app.screen_point("camera", "[data-screen=camera] span");  // the REC badge is the first span shown
    await new Promise((done) => setTimeout(done, 5000));
    const stop_at = Date.now();
    await stop_from_bar(folder, finalized_lines());
    // Inside the handshake's 6 s: the control bar's stop did not give up on the camera.
    expect(app.log()).not.toMatch(/Camera recording could not be saved/);
    expect(Date.now() - stop_at).toBeLessThan(60000);
    const camera_file = path.join(folder, "raw_camera.mp4");
    expect(existsSync(camera_file)).toBe(true);
    expect(boxes(camera_file).filter((b) => b === "ftyp")).toHaveLength(1);
    const video = probe(camera_file);
    expect(codec_of(camera_file)).toBe("h264");
    expect(video.duration).toBeGreaterThanOrEqual(4);
    expect(decode_errors(camera_file)).toBe("");
    expect(existsSync(path.join(folder, "camera_recording.json"))).toBe(true);
  });

  it("a 3 s pause in an 11 s recording leaves about 8 s of camera video", async () => {
    await reset_to_toolbar();
    await app.until_labels((labels) => !labels.includes("camera"), "the last recording's camera window closed", 90000);
    await camera_on();
    const folder = await start_display_recording();
    await app.screen_point("camera", "[data-screen=camera] span");
    const paused_ms = await pause_and_resume(3000, 3000, 5000);
    await stop_from_bar(folder, finalized_lines());
    // The pause is no loss of the camera (its recorder mutes the track while paused).
    expect(app.log()).not.toMatch(/Camera recording could not be saved|Camera stream was muted during recording/);

    const { running_ms, duration, shortest, longest } = camera_take(folder, paused_ms);
    // The recorder follows the pause and the resume through events, and its encoder's first frame comes a
    // moment after its start: on an idle machine that costs a fraction of a second, on a loaded one (measured
    // beside a landing run) up to 3.2 s of the camera's part. The 5 s after the resume keep a camera that never
    // resumed (about 3 s of video) below the bound.
    expect(duration).toBeGreaterThan(shortest - 4.0);
    expect(duration).toBeLessThan(longest + 1.0);
    expect(duration).toBeLessThan(running_ms / 1000 - 2);
    expect(decode_errors(path.join(folder, "raw_camera.mp4"))).toBe("");
  });

  it("on a busy machine, a 3 s pause in a 9 s recording leaves about 6 s of camera video, saved well inside the stop's limit", async () => {
    await reset_to_toolbar();
    await app.until_labels((labels) => !labels.includes("camera"), "the last recording's camera window closed", 90000);
    await camera_on();
    // As many busy processes as cores, from before the take to after its files are checked.
    const stop_load = busy_machine();
    try {
      const folder = await start_display_recording();
      await app.screen_point("camera", "[data-screen=camera] span");
      const paused_ms = await pause_and_resume(3000, 3000, 3000);
      await stop_from_bar(folder, finalized_lines());
      // The camera window answered the stop's handshake inside its 6 s: the bar neither gave up nor waited out.
      expect(app.log()).not.toMatch(/Camera recording could not be saved|did not finish saving within|Camera stream was muted during recording/);
      const saved = [...app.log().matchAll(/\[PERF_UI\] camera-saved \{"at_ms":\d+,"wait_ms":(\d+)/g)].at(-1);
      expect(saved, "the camera's save time in the log").toBeDefined();
      expect(Number(saved![1])).toBeLessThan(4000);
      const { running_ms, duration, shortest, longest } = camera_take(folder, paused_ms);
      console.log(`busy machine: ${duration.toFixed(2)} s of camera video for ${shortest.toFixed(2)}..${longest.toFixed(2)} s recorded, saved in ${saved![1]} ms`);
      // The webview's encoder gives its first frame a while after the recorder's start, on the page's clock:
      // on this busy machine measured up to 4.4 s. The pause and the end are held tighter below.
      expect(duration).toBeGreaterThan(shortest - 5.0);
      expect(duration).toBeLessThan(longest + 1.0);
      // The pause is not in the file: a camera that ignored it would hold about 9 s.
      expect(duration).toBeLessThan(running_ms / 1000 - 2);
      expect(decode_errors(path.join(folder, "raw_camera.mp4"))).toBe("");
    } finally {
      await stop_load();
    }
  });

  it("closed in the middle of a recording: no camera file, and the screen recording is whole", async () => {
    await reset_to_toolbar();
    await app.until_labels((labels) => !labels.includes("camera"), "the last recording's camera window closed", 90000);
    await camera_on();
    const folder = await start_display_recording();
    await app.screen_point("camera", "[data-screen=camera] span");
    await wait_until(async () => existsSync(path.join(folder, "raw_camera.mp4")), "the camera file begun");
    await new Promise((done) => setTimeout(done, 2000));
    expect(await app.invoke("recording_control", "close_camera_window")).toEqual({ ok: null });
    await app.until_labels((labels) => !labels.includes("camera"), "the camera window closed");
    await wait_until(async () => !existsSync(path.join(folder, "raw_camera.mp4")), "the partial camera file gone");
    await stop_from_bar(folder, finalized_lines());
    expect(existsSync(path.join(folder, "raw_camera.mp4"))).toBe(false);
    expect(probe(path.join(folder, "raw.mp4")).duration).toBeGreaterThan(1.5);
  });
});
