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
import { audio_of, loudest_tone } from "../harness/pictures";
import { clockText } from "../../../webui/src/editor/time_text";

let app: Program;
beforeAll(async () => {
  app = await start_program();
}, 120000);
afterAll(async () => {
  await app?.stop();
});

const { record_display_take, system_sound_on, microphone_on } = recording_steps(() => app);
const { video_state, ready, press, seek } = preview_steps(() => app);
const text_of = (selector: string) => app.script("main", "const e = document.querySelector(arguments[0]); return e ? e.textContent : null", [selector]) as Promise<string | null>;
const seconds_of = (clock: string | null) => {
  const m = /^(\d+):(\d\d)$/.exec(clock ?? "");
  return m ? Number(m[1]) * 60 + Number(m[2]) : NaN;
};

// A tone of this pitch played into the microphone feed while the take runs; a take long enough that seeks
// land far from the start.
const TONE_HZ = 550;
const TAKE_S = 25;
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

// Waits until the video has played on to `past` seconds while the button says Pause; a time-out names what
// was seen meanwhile (the video's time, the clock, the button), one entry a second.
async function plays_past(past: number, what: string) {
  const seen: string[] = [];
  let last = 0;
  try {
    return await wait_until(async () => {
      const s = await shown();
      if (Date.now() - last >= 1000) {
        last = Date.now();
        seen.push(`${s.state?.time.toFixed(2)}s ${s.state?.paused ? "paused" : "playing"} rs${s.state?.readyState}${s.state?.seeking ? " seeking" : ""} clock ${s.clock}/${s.duration} ${s.button}`);
      }
      if (!s.state || s.state.paused || s.state.time < past) return null;
      return s;
    }, what, 30000, 200);
  } catch (error) {
    throw new Error(`${(error as Error).message}; seen: ${seen.join(" | ")}`);
  }
}

describe("a recording with microphone sound in the editor", () => {
  it("records a take with the microphone on, and the editor opens it", async () => {
    const tone = path.join(app.x.folder, `mic-tone-${TONE_HZ}.wav`);
    execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", `sine=frequency=${TONE_HZ}:duration=${TAKE_S + 60}`, "-ac", "1", "-y", tone]);
    await system_sound_on();
    await microphone_on();
    const player = spawn("paplay", ["-d", "micfeed", tone], { stdio: "ignore" });
    try {
      folder = await record_display_take(TAKE_S);
    } finally {
      await stop_child(player);
    }
    const file = path.join(folder, "raw.mp4");
    // The microphone's tone is in the recording's sound.
    const heard = loudest_tone(audio_of(file)!, 16000, TONE_HZ);
    expect(heard.amplitude, JSON.stringify(heard)).toBeGreaterThan(1000);
    length_s = Number(execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file], { encoding: "utf8" }));
    expect(length_s).toBeGreaterThan(TAKE_S - 2);
  }, 240000);

  it("plays on opening: the picture and the clock advance together, and the length is the recording's", async () => {
    await ready();
    const s = await plays_past(1.5, "the preview playing on its own past 1.5 s");
    expect(s.button).toBe("Pause");
    expect(Math.abs(seconds_of(s.clock) - s.state!.time), `clock ${s.clock} at ${s.state!.time} s`).toBeLessThanOrEqual(1.5);
    expect(s.duration).toBe(clockText(length_s));
  });

  it("pauses and plays on from where it stood, however long it was paused", async () => {
    for (const round of [1, 2]) {
      expect(await press("Pause")).toBe(true);
      const paused = await wait_until(async () => {
        const s = await shown();
        return s.state?.paused && s.button === "Play" ? s : null;
      }, "paused with the Play button", 30000, 200);
      expect(seconds_of(paused.clock)).toBeLessThanOrEqual(length_s);
      const at = paused.state!.time;
      // The user looks at the paused picture for a while; then the time playing starts from is the time shown.
      await new Promise((done) => setTimeout(done, 3000));
      // The element's events from here on, each with its time, for a failure to show where playing went.
      await app.script("main", `const v = document.querySelector("[data-preview-video]"); window.__pvPlayAt = null;
        v.addEventListener("play", () => { window.__pvPlayAt = v.currentTime; }, { once: true });
        window.__pvEvents = []; const t0 = performance.now();
        for (const name of ["play", "playing", "timeupdate", "seeking", "seeked", "loadstart", "error"])
          v.addEventListener(name, () => window.__pvEvents.length < 30 && window.__pvEvents.push(name + " at " + Math.round(performance.now() - t0) + " ms: " + v.currentTime.toFixed(2) + " s"));
        return 1`);
      expect(await press("Play")).toBe(true);
      const play_at = await wait_until(async () => (await app.script("main", "return window.__pvPlayAt")) as number | null, "the play event", 30000, 100);
      if (Math.abs(play_at - at) > 0.5) {
        // What the element and the preview did in the next moments (loads, seeks, stalls), from the page and the log.
        await new Promise((done) => setTimeout(done, 2000));
        const events = (await app.script("main", "return window.__pvEvents")) as string[];
        const log = app.log().split("\n").filter((l) => l.includes("[Playback]")).slice(-12).join("\n");
        expect.fail(`round ${round}: paused at ${at.toFixed(2)} s, played from ${play_at.toFixed(2)} s; the element's events since: ${events.join(", ")}; the preview's log:\n${log}`);
      }
      const s = await plays_past(Math.min(at + 1.5, length_s - 0.5), `playing on from ${at.toFixed(2)} s`);
      expect(Math.abs(seconds_of(s.clock) - s.state!.time), `clock ${s.clock} at ${s.state!.time} s`).toBeLessThanOrEqual(1.5);
    }
  });

  it("after each seek it plays on from there, and the clock stays within the recording", async () => {
    for (const fraction of [0.5, 0.25, 0.7]) {
      expect(await press("Pause")).toBe(true);
      await wait_until(async () => ((await video_state())?.paused ? true : null), "paused", 30000, 200);
      const to = Math.round(length_s * fraction * 100) / 100;
      await seek(to);
      expect(await press("Play")).toBe(true);
      const s = await plays_past(to + 1.5, `playing on from the seek to ${to.toFixed(2)} s`);
      expect(seconds_of(s.clock)).toBeGreaterThanOrEqual(Math.floor(to));
      expect(seconds_of(s.clock)).toBeLessThanOrEqual(length_s);
    }
  });
});
