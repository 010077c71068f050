// The export in the real program, on a recording made here with system sound and a click: the user picks a
// gradient background in the side panel and exports at 1080P into the videos folder offered (a fresh account
// has none yet: the program makes it); the MP4 is H.264 at 1920 x 1080 with the recorded tone, its gradient
// runs the way the preview's does and its cursor sits where the preview's does at the same time, and its sound is
// as loud as the recording's at the default volume. Then Vertical Short, a GIF, a cancel, and the dialog in Chinese.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { start_program, wait_until, type Program } from "../harness/program";
import { SCENARIO_TIMEOUT_MS, recording_steps } from "../harness/recording_steps";
import { preview_steps } from "../harness/preview_steps";
import { angle_between, audio_of, darkening_angle, frame_of_video, loudest_tone, tone_in, white_box, type Box, type Picture } from "../harness/pictures";
import { stop_child } from "../harness/x_server";

let app: Program;
let videos: string;
beforeAll(async () => {
  app = await start_program();
  // A fresh account: no videos folder yet; the program makes it.
  videos = path.join(path.dirname(app.data_dir), "Videos");
});
afterAll(async () => {
  await app?.stop();
});

const { project_folders, pick_source, recording_started, stop_from_bar, finalized_lines, system_sound_on, play_tone, recorded_click } = recording_steps(() => app);

const { ready, pause, seek, page_picture, recorded } = preview_steps(() => app);

const value_of = (selector: string) => app.script("main", "const e = document.querySelector(arguments[0]); return e ? e.value : null", [selector]);
const text_of = (selector: string) => app.script("main", "const e = document.querySelector(arguments[0]); return e ? e.textContent : null", [selector]);

// The click on the 1920 x 1080 display, and the recording's system sound (a tone no other scenario plays).
const CLICK = { x: 760, y: 430 };
const TONE_HZ = 440;
let folder = "";

// One frame of the video, scaled to 64 x 36, as RGB bytes.
function frame_at(file: string, seconds: number): Buffer {
  return execFileSync("ffmpeg", ["-v", "error", "-ss", String(seconds), "-i", file, "-frames:v", "1", "-vf", "scale=64:36", "-f", "rawvideo",
    "-pix_fmt", "rgb24", "-"]);
}
const pixel = (frame: Buffer, x: number, y: number) => [0, 1, 2].map((c) => frame[(y * 64 + x) * 3 + c]!);
const distance = (a: number[], b: number[]) => Math.hypot(...a.map((v, i) => v - b[i]!));
const exported = (format: string) => readdirSync(videos).filter((f) => f.endsWith(`.${format}`)).sort();
const size_of = (file: string) => {
  const out = execFileSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0", file], { encoding: "utf8" });
  const [width, height] = out.trim().split(",").map(Number);
  return [width, height];
};

// Where a picture's cursor tip is (the top left of its white outline over the black recorded screen), as a
// fraction of `frame`, searched within `radius` of the frame's width around an expected fraction.
function cursor_tip(p: Picture, frame: Box, at: { u: number; v: number }, radius: number): { u: number; v: number } | null {
  const [w, h] = [frame.x1 - frame.x0, frame.y1 - frame.y0];
  const [x, y, r] = [frame.x0 + at.u * w, frame.y0 + at.v * h, radius * w];
  const box = white_box(p, { x0: x - r, y0: y - r, x1: x + r, y1: y + r });
  return box && { u: (box.x0 - frame.x0) / w, v: (box.y0 - frame.y0) / h };
}

// From the editor: Export, the remembered folder, the format, Export; the finished-file panel's text.
async function export_now(format: "MP4" | "GIF"): Promise<string> {
  await app.click_on("main", "[data-export-button]");
  await wait_until(async () => ((await value_of('[role=dialog] input[aria-label="Export folder"]')) === videos ? true : null), "the folder", 30000, 100);
  await app.click_on("main", `[role=dialog] [data-choice="${format}"]`);
  await app.click_on("main", "[data-export-start]");
  return wait_until(async () => (await text_of("[role=status]")) ?? null, "the finished-file panel", 240000, 250);
}

describe("export from the editor", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  it("a gradient background, 1080P into the videos folder: an H.264 file of 1920 x 1080 with the recorded sound", { timeout: 2 * SCENARIO_TIMEOUT_MS }, async () => {
    await system_sound_on();
    const sound = play_tone(TONE_HZ);
    try {
      const before = project_folders();
      await pick_source("display");
      await app.click_on("overlay_monitor_0", "[data-action=start-recording]");
      folder = await recording_started(before);
      await app.pointer.move(CLICK.x - 40, CLICK.y - 30);
      await new Promise((done) => setTimeout(done, 800));  // the recording's content: a still pointer, then a move and a click
      await recorded_click(CLICK.x, CLICK.y, 2000);
      await stop_from_bar(folder, finalized_lines());
    } finally {
      await stop_child(sound);
    }

    await app.click_on("main", "[data-background-tab=gradient]");
    expect(existsSync(videos)).toBe(false);
    await app.click_on("main", "[data-export-button]");
    await wait_until(async () => ((await value_of('[role=dialog] input[aria-label="Export folder"]')) === videos ? true : null),
      "the videos folder offered", 30000, 100);
    await app.click_on("main", "[data-export-start]");
    const done = await wait_until(async () => (await text_of("[role=status]")) ?? null, "the finished-file panel", 240000, 250);
    const files = readdirSync(videos).filter((f) => /^vireo_recording_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}\.mp4$/.test(f));
    expect(files).toHaveLength(1);
    expect(done).toContain(files[0]);
    const file = path.join(videos, files[0]!);
    expect(existsSync(file)).toBe(true);

    const probe = JSON.parse(execFileSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name,width,height",
      "-of", "json", file], { encoding: "utf8" })) as { streams: { codec_name: string; width: number; height: number }[] };
    expect(probe.streams[0]).toEqual({ codec_name: "h264", width: 1920, height: 1080 });

    // Gradient 1 runs from #FBC8B4 to #2447B1; the preview draws its first colour at the top right and its last
    // at the bottom left, and the padding leaves the corners to the background.
    const frame = frame_at(file, 1);
    const from = [0xfb, 0xc8, 0xb4];
    const to = [0x24, 0x47, 0xb1];
    const top_right = pixel(frame, 63, 0);
    const bottom_left = pixel(frame, 0, 35);
    expect(distance(top_right, from), `top right ${top_right}`).toBeLessThan(distance(top_right, to));
    expect(distance(bottom_left, to), `bottom left ${bottom_left}`).toBeLessThan(distance(bottom_left, from));
    // The recording's sound, mixed into the file: the tone.
    const samples = audio_of(file);
    expect(samples, "an audio stream").not.toBeNull();
    const tone = loudest_tone(samples!, 16000, TONE_HZ);
    expect(tone.amplitude, JSON.stringify(tone)).toBeGreaterThan(1000);
    // Other scenarios and tests play their own tones into the same sound server meanwhile (four at once were seen;
    // once the tone was 4 % of the sound), so the tone need not be most of it: it is as much of the export's sound
    // as of the recording's at the same moment, nothing added or lost in the mix.
    const recorded_samples = audio_of(path.join(folder, "raw.mp4"))!;
    const block = recorded_samples.subarray(Math.round(tone.at_s * 16000), Math.round((tone.at_s + 0.1) * 16000));
    const recorded_share = tone_in(block, 16000, TONE_HZ).share;
    expect(Math.abs(tone.share - recorded_share), `export ${JSON.stringify(tone)}, recording's share ${recorded_share}`).toBeLessThan(0.15);
    // At the editor's default volume the export sounds as the recording does: the tone at its recorded level.
    const recorded_tone = loudest_tone(recorded_samples, 16000, TONE_HZ);
    const gain_db = 20 * Math.log10(tone.amplitude / recorded_tone.amplitude);
    expect(Math.abs(gain_db), `export ${tone.amplitude.toFixed(0)}, recording ${recorded_tone.amplitude.toFixed(0)}: ${gain_db.toFixed(2)} dB`).toBeLessThanOrEqual(1);
  });

  it("the exported gradient runs as the preview's, and the exported cursor sits where the preview's does", async () => {
    await app.click_on("main", '[role=status] button[aria-label="Close"]');
    const file = path.join(videos, exported("mp4")[0]!);
    // The click's time from the recording's own data, as the export places it.
    const { clicks: all, cursor_at, shown_after } = await recorded(folder);
    // The control bar's Stop is a click of the recording too: ours is the one at its place.
    const clicks = all.filter((c) => Math.abs(c.x * 1920 - CLICK.x) < 2 && Math.abs(c.y * 1080 - CLICK.y) < 2);
    expect(clicks, JSON.stringify(all)).toHaveLength(1);
    // After the click, once its ring is gone, with the cursor fully drawn: the pointer has rested there since.
    const t = shown_after(clicks[0]!.time)!;
    expect(t, "a time with the cursor shown after the click").not.toBeNull();
    const length = Number(execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file], { encoding: "utf8" }));
    expect(t, `the exported file lasts ${length} s`).toBeLessThan(length);
    const cursor = cursor_at(t);
    expect(cursor.opacity, `the cursor at ${t} s`).toBe(1);
    await ready();
    await pause();
    await seek(t);
    const shown = await page_picture();
    const boxes = (await app.script("main", `
      const k = window.devicePixelRatio;
      const rect = (s) => { const r = document.querySelector(s).getBoundingClientRect(); return { x0: r.x * k, y0: r.y * k, x1: (r.x + r.width) * k, y1: (r.y + r.height) * k }; };
      const p = document.querySelector("[data-preview-picture]").getBoundingClientRect();
      return { box: rect("[data-preview-box]"), frame: rect("[data-preview-frame]"), cursor: { x: (p.x + p.width * arguments[0]) * k, y: (p.y + p.height * arguments[1]) * k } };`,
      [cursor.x, cursor.y])) as { box: Box; frame: Box; cursor: { x: number; y: number } };
    const frame = frame_of_video(file, t, 1920, 1080);
    const whole: Box = { x0: 0, y0: 0, x1: 1920, y1: 1080 };

    // The gradient: the direction the background darkens in, over a band of the padding along the edges.
    const inset = (boxes.frame.x0 - boxes.box.x0) / (boxes.box.x1 - boxes.box.x0);
    expect(inset, "the padding").toBeGreaterThan(0.02);
    const preview_angle = darkening_angle(shown, boxes.box, inset * 0.4);
    const export_angle = darkening_angle(frame, whole, inset * 0.4);
    expect(angle_between(preview_angle, export_angle), `preview ${preview_angle.toFixed(1)}°, export ${export_angle.toFixed(1)}°`).toBeLessThanOrEqual(10);

    // The cursor, in fractions of the output picture: the preview's box is the exported frame.
    const bw = boxes.box.x1 - boxes.box.x0;
    const bh = boxes.box.y1 - boxes.box.y0;
    const near = { u: (boxes.cursor.x - boxes.box.x0) / bw, v: (boxes.cursor.y - boxes.box.y0) / bh };
    const in_preview = cursor_tip(shown, boxes.box, near, 0.04);
    expect(in_preview, `the preview's cursor near ${JSON.stringify(near)}`).not.toBeNull();
    const in_export = cursor_tip(frame, whole, in_preview!, 0.05);
    const at = `at ${t.toFixed(3)} s: preview ${JSON.stringify(in_preview)}, export ${JSON.stringify(in_export)}`;
    expect(in_export, at).not.toBeNull();
    expect(Math.abs(in_export!.u - in_preview!.u), at).toBeLessThanOrEqual(0.02);
    expect(Math.abs(in_export!.v - in_preview!.v) * (bh / bw), at).toBeLessThanOrEqual(0.02);
  });

  it("Vertical Short then 1080P gives 1080 x 1920; a GIF is at most 960 px on its longer side", async () => {
    await app.click_on("main", "[data-tab=export]");
    await app.click_on("main", "[data-layout-preset=vertical-short]");
    const mp4s = exported("mp4");
    const done = await export_now("MP4");
    const added = exported("mp4").filter((f) => !mp4s.includes(f));
    expect(added).toHaveLength(1);
    expect(done).toContain(added[0]);
    expect(size_of(path.join(videos, added[0]!))).toEqual([1080, 1920]);

    await app.click_on("main", '[role=status] button[aria-label="Close"]');
    await export_now("GIF");
    const gifs = exported("gif");
    expect(gifs).toHaveLength(1);
    const [width, height] = size_of(path.join(videos, gifs[0]!));
    expect(Math.max(width!, height!)).toBeLessThanOrEqual(960);
    expect(height!).toBeGreaterThan(width!);
  });

  it("cancelled while rendering: Export cancelled, and no file", async () => {
    await app.click_on("main", '[role=status] button[aria-label="Close"]');
    const before = readdirSync(videos).sort();
    await app.click_on("main", "[data-export-button]");
    await app.click_on("main", '[role=dialog] [data-choice="MP4"]');
    await app.click_on("main", "[data-export-start]");
    await wait_until(async () => ((await text_of("[data-testid=export-stage]")) === "Rendering frames and mixing audio…" ? true : null),
      "the rendering stage", 120000, 50);
    await app.click_on("main", "[data-export-cancel]");
    await wait_until(async () => ((await text_of("body"))?.includes("Export cancelled") ? true : null), "Export cancelled", 120000, 100);
    expect(await text_of("[data-testid=export-stage]")).toBeNull();
    expect(readdirSync(videos).sort()).toEqual(before);
  });

  it("in Chinese, a document without a chosen resolution: the dialog asks for one in Chinese until it is picked", async () => {
    // As a project saved before a resolution was chosen comes back, with the language set to Chinese. The last
    // test's format pick is autosaved 600 ms later: edit the file only once that save is done, or a late timer on
    // a busy machine writes the old document over this one.
    await wait_until(async () => ((await text_of("[data-title-line]"))?.endsWith("Saved") ? true : null), "the editor's last save", 30000, 100);
    const file = path.join(folder, "project.json");
    const document = JSON.parse(readFileSync(file, "utf8"));
    const state = document.editor_state.exportState;
    document.editor_state.exportState = { ...state, canvas: { ...state.canvas, resolution: "source" } };
    writeFileSync(file, JSON.stringify(document));
    await app.script_leaving("main", "location.reload();", `localStorage.setItem("vs_locale", "zh-CN"); window.__pvOldPage = true;`);
    await wait_until(async () => (await app.script("main", "return !window.__pvOldPage && document.querySelector('[data-export-button]') ? 1 : null").catch(() => null)),
      "the editor again", 60000, 200);
    await app.click_on("main", "[data-export-button]");
    const dialog = () => app.script("main", `
      const d = document.querySelector("[role=dialog]");
      const start = d && d.querySelector("[data-export-start]");
      return d && { label: d.getAttribute("aria-label"), legends: [...d.querySelectorAll("legend")].map((l) => l.textContent),
        folder: d.querySelector("input[readonly]").getAttribute("aria-label"), start: start.textContent, disabled: start.disabled };`) as
      Promise<{ label: string; legends: string[]; folder: string; start: string; disabled: boolean } | null>;
    const asked = await wait_until(async () => ((await dialog())?.start === "请选择导出分辨率" ? dialog() : null), "the dialog in Chinese", 30000, 100);
    expect(asked).toEqual({ label: "导出", legends: ["导出分辨率", "编码设置"], folder: "导出文件夹", start: "请选择导出分辨率", disabled: true });
    // Picked with the real pointer, again while the dialog has not taken it.
    await app.script("main", `window.__pvClicks = []; document.addEventListener("click", (e) => window.__pvClicks.push(String(e.target && e.target.outerHTML).slice(0, 120)), true); return null;`);
    const seen: unknown[] = [];
    await wait_until(async () => {
      if ((await dialog())?.start === "导出") return true;
      const point = await app.screen_point("main", '[role=dialog] [data-choice="1080P"]');
      await app.click_on("main", '[role=dialog] [data-choice="1080P"]');
      seen.push({ point, clicks: await app.script("main", "return window.__pvClicks.slice()"),
        pressed: await app.script("main", `return document.querySelector('[role=dialog] [data-choice="1080P"]').getAttribute("aria-pressed")`),
        start: (await dialog())?.start });
      return null;
    }, "Export once a resolution is picked", 60000, 1000).catch((error) => {
      throw new Error(`${(error as Error).message}; ${JSON.stringify(seen.slice(0, 3))}`);
    });
    // A click the page never saw is a lost one (a loaded machine); one it saw without effect would be a fault.
    if (seen.length > 1) console.warn(`1080P took ${seen.length} clicks: ${JSON.stringify(seen)}`);
    expect(await dialog()).toMatchObject({ start: "导出", disabled: false });
  });
});
