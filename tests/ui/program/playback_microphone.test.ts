// Playback in the editor of a recording with microphone sound, as a user meets it: a take recorded with the
// microphone (a tone played into the test sound server's microphone feed) opens in the editor and plays at
// once, its clock runs with the picture and never shows a time past the recording's length; pause and play
// go on from where it stood, and after a seek it plays on from there.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync, spawn } from "node:child_process";
import path from "node:path";
import { start_program, wait_until, type Program } from "../harness/program";
import { recording_steps } from "../harness/recording_steps";
import { preview_steps } from "../harness/preview_steps";
import { stop_child } from "../harness/x_server";
import { clockText } from "../../../webui/src/editor/time_text";

let app: Program;
beforeAll(async () => {
  app = await start_program();
}, 120000);
afterAll(async () => {
  await app?.stop();
});

const { project_folders } = recording_steps(() => app);
const { video_state, ready, press, seek } = preview_steps(() => app);
const text_of = (selector: string) => app.script("main", "const e = document.querySelector(arguments[0]); return e ? e.textContent : null", [selector]) as Promise<string | null>;
const seconds_of = (clock: string | null) => {
  const m = /^(\d+):(\d\d)$/.exec(clock ?? "");
  return m ? Number(m[1]) * 60 + Number(m[2]) : NaN;
};

// A tone of this pitch and length played into the microphone feed while the take runs.
const TONE_HZ = 550;
const TAKE_S = 8;
let folder = "";
let length_s = 0;

// The clock and the button as the user sees them, with the video's own state.
async function shown() {
  const [state, clock, duration, button] = await Promise.all([
    video_state(), text_of("[data-current-time]"), text_of("[data-duration]"),
    app.script("main", `const b = document.querySelector("[data-play]"); return b ? b.getAttribute("aria-label") : null`),
  ]);
  return { state, clock, duration, button: button as string | null };
}

// Waits until the video has played on to `past` seconds while the clock followed it and the button says Pause.
async function plays_past(past: number, what: string) {
  return wait_until(async () => {
    const s = await shown();
    if (!s.state || s.state.paused || s.state.time < past) return null;
    return s;
  }, what, 60000, 200);
}

describe("a recording with microphone sound in the editor", () => {
  it("records a take with the microphone on, and the editor opens it", async () => {
    const tone = path.join(app.x.folder, `mic-tone-${TONE_HZ}.wav`);
    execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", `sine=frequency=${TONE_HZ}:duration=${TAKE_S + 30}`, "-ac", "1", "-y", tone]);
    const before = project_folders();
    const created = (await app.invoke("main", "create_recording_project")) as { ok: { path: string } };
    const finalized = (await app.heard("main")).filter((e) => e.event === "recording-finalized").length;
    const player = spawn("paplay", ["-d", "micfeed", tone], { stdio: "ignore" });
    try {
      const started = await app.invoke("main", "start_recording", {
        config: { output_dir: created.ok.path, frame_rate: 30, target: { type: "display", display_id: 1 }, mic_enabled: true, audio_enabled: true, show_cursor: true },
      });
      expect(started).toHaveProperty("ok");
      await new Promise((done) => setTimeout(done, TAKE_S * 1000));
      await app.window("recording_control");
      await app.click_on("recording_control", 'button[aria-label="Stop recording"]:not([disabled])');
      await app.until_heard("main", "recording-finalized", finalized + 1, 120000);
    } finally {
      await stop_child(player);
    }
    folder = created.ok.path;
    expect(project_folders().length).toBeGreaterThan(before.length);
    const file = path.join(folder, "raw.mp4");
    const streams = execFileSync("ffprobe", ["-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", file], { encoding: "utf8" });
    expect(streams.trim().split("\n").sort(), "a video and its sound").toEqual(["audio", "video"]);
    length_s = Number(execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file], { encoding: "utf8" }));
    expect(length_s).toBeGreaterThan(TAKE_S - 2);
    await wait_until(async () => ((await app.script("main", "return document.querySelector('[data-screen=editor]') ? 1 : null")) ? true : null), "the editor", 60000, 200);
  }, 240000);

  it("plays on opening: the picture and the clock advance together, and the length is the recording's", async () => {
    await ready();
    const s = await plays_past(1.5, "the preview playing on its own past 1.5 s");
    expect(s.button).toBe("Pause");
    expect(Math.abs(seconds_of(s.clock) - s.state!.time), `clock ${s.clock} at ${s.state!.time} s`).toBeLessThanOrEqual(1.5);
    expect(s.duration).toBe(clockText(length_s));
  });

  it("pauses and plays on from where it stood", async () => {
    expect(await press("Pause")).toBe(true);
    const paused = await wait_until(async () => {
      const s = await shown();
      return s.state?.paused && s.button === "Play" ? s : null;
    }, "paused with the Play button", 30000, 200);
    expect(seconds_of(paused.clock)).toBeLessThanOrEqual(length_s);
    const at = paused.state!.time;
    expect(await press("Play")).toBe(true);
    const s = await plays_past(Math.min(at + 1.5, length_s - 0.5), `playing on from ${at.toFixed(2)} s`);
    expect(Math.abs(seconds_of(s.clock) - s.state!.time), `clock ${s.clock} at ${s.state!.time} s`).toBeLessThanOrEqual(1.5);
  });

  it("after a seek it plays on from there, and the clock stays within the recording", async () => {
    expect(await press("Pause")).toBe(true);
    await wait_until(async () => ((await video_state())?.paused ? true : null), "paused", 30000, 200);
    const to = Math.max(0, length_s / 2 - 1);
    await seek(to);
    expect(await press("Play")).toBe(true);
    const s = await plays_past(to + 1.5, `playing on from the seek to ${to.toFixed(2)} s`);
    expect(seconds_of(s.clock)).toBeGreaterThanOrEqual(Math.floor(to));
    expect(seconds_of(s.clock)).toBeLessThanOrEqual(length_s);
  });
});
