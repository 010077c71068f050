// The export in the real program, on a recording made here: the user picks a gradient background in the side
// panel and exports at 1080P into the Desktop folder offered; the MP4 is H.264 at 1920 x 1080 and its
// corners show the gradient the way the preview draws it. Then Vertical Short, a GIF, and a cancel.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync } from "node:fs";
import path from "node:path";
import { start_program, wait_until, type Program } from "../harness/program";
import { SCENARIO_TIMEOUT_MS, recording_steps } from "../harness/recording_steps";

let app: Program;
let desktop: string;
beforeAll(async () => {
  app = await start_program();
  desktop = path.join(path.dirname(app.data_dir), "Desktop");
  mkdirSync(desktop, { recursive: true });
});
afterAll(async () => {
  await app?.stop();
});

const { project_folders, pick_source, recording_started, stop_from_bar, finalized_lines } = recording_steps(() => app);

const value_of = (selector: string) => app.script("main", "const e = document.querySelector(arguments[0]); return e ? e.value : null", [selector]);
const text_of = (selector: string) => app.script("main", "const e = document.querySelector(arguments[0]); return e ? e.textContent : null", [selector]);

// One frame of the video, scaled to 64 x 36, as RGB bytes.
function frame_at(file: string, seconds: number): Buffer {
  return execFileSync("ffmpeg", ["-v", "error", "-ss", String(seconds), "-i", file, "-frames:v", "1", "-vf", "scale=64:36", "-f", "rawvideo",
    "-pix_fmt", "rgb24", "-"]);
}
const pixel = (frame: Buffer, x: number, y: number) => [0, 1, 2].map((c) => frame[(y * 64 + x) * 3 + c]!);
const distance = (a: number[], b: number[]) => Math.hypot(...a.map((v, i) => v - b[i]!));
const exported = (format: string) => readdirSync(desktop).filter((f) => f.endsWith(`.${format}`)).sort();
const size_of = (file: string) => {
  const out = execFileSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0", file], { encoding: "utf8" });
  const [width, height] = out.trim().split(",").map(Number);
  return [width, height];
};

// From the editor: Export, the remembered folder, the format, Export; the finished-file panel's text.
async function export_now(format: "MP4" | "GIF"): Promise<string> {
  await app.click_on("main", "[data-export-button]");
  await wait_until(async () => ((await value_of('[role=dialog] input[aria-label="Export folder"]')) === desktop ? true : null), "the folder", 30000, 100);
  await app.click_on("main", `[role=dialog] [data-choice="${format}"]`);
  await app.click_on("main", "[data-export-start]");
  return wait_until(async () => (await text_of("[role=status]")) ?? null, "the finished-file panel", 240000, 250);
}

describe("export from the editor", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  it("a gradient background, 1080P into the Desktop folder: an H.264 file of 1920 x 1080 that shows the gradient", { timeout: 2 * SCENARIO_TIMEOUT_MS }, async () => {
    const before = project_folders();
    await pick_source("display");
    await app.click_on("overlay_monitor_0", "[data-action=start-recording]");
    const folder = await recording_started(before);
    await new Promise((done) => setTimeout(done, 3000));  // the recording's length, not a wait for a state
    await stop_from_bar(folder, finalized_lines());

    await app.click_on("main", "[data-background-tab=gradient]");
    await app.click_on("main", "[data-export-button]");
    await wait_until(async () => ((await value_of('[role=dialog] input[aria-label="Export folder"]')) === desktop ? true : null),
      "the Desktop folder offered", 30000, 100);
    await app.click_on("main", "[data-export-start]");
    const done = await wait_until(async () => (await text_of("[role=status]")) ?? null, "the finished-file panel", 240000, 250);
    const files = readdirSync(desktop).filter((f) => /^vireo_recording_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}\.mp4$/.test(f));
    expect(files).toHaveLength(1);
    expect(done).toContain(files[0]);
    const file = path.join(desktop, files[0]!);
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
  });

  it("Vertical Short then 1080P gives 1080 x 1920; a GIF is at most 960 px on its longer side", async () => {
    await app.click_on("main", '[role=status] button[aria-label="Close"]');
    await app.click_on("main", "[data-tab=export]");
    await app.click_on("main", "[data-layout-preset=vertical-short]");
    const mp4s = exported("mp4");
    const done = await export_now("MP4");
    const added = exported("mp4").filter((f) => !mp4s.includes(f));
    expect(added).toHaveLength(1);
    expect(done).toContain(added[0]);
    expect(size_of(path.join(desktop, added[0]!))).toEqual([1080, 1920]);

    await app.click_on("main", '[role=status] button[aria-label="Close"]');
    await export_now("GIF");
    const gifs = exported("gif");
    expect(gifs).toHaveLength(1);
    const [width, height] = size_of(path.join(desktop, gifs[0]!));
    expect(Math.max(width!, height!)).toBeLessThanOrEqual(960);
    expect(height!).toBeGreaterThan(width!);
  });

  it("cancelled while rendering: Export cancelled, and no file", async () => {
    await app.click_on("main", '[role=status] button[aria-label="Close"]');
    const before = readdirSync(desktop).sort();
    await app.click_on("main", "[data-export-button]");
    await app.click_on("main", '[role=dialog] [data-choice="MP4"]');
    await app.click_on("main", "[data-export-start]");
    await wait_until(async () => ((await text_of("[data-testid=export-stage]")) === "Rendering frames and mixing audio…" ? true : null),
      "the rendering stage", 120000, 50);
    await app.click_on("main", "[data-export-cancel]");
    await wait_until(async () => ((await text_of("body"))?.includes("Export cancelled") ? true : null), "Export cancelled", 120000, 100);
    expect(await text_of("[data-testid=export-stage]")).toBeNull();
    expect(readdirSync(desktop).sort()).toEqual(before);
  });
});
