// The export in the real program, on a recording made here: the user picks a gradient background in the side
// panel and exports at 1080P into the Desktop folder offered; the MP4 is H.264 at 1920 x 1080 and its
// corners show the gradient the way the preview draws it.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync } from "node:fs";
import path from "node:path";
import { start_program, wait_until, type Program } from "../harness/program";
import { recording_steps } from "../harness/recording_steps";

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

describe("export from the editor", () => {
  it("a gradient background, 1080P into the Desktop folder: an H.264 file of 1920 x 1080 that shows the gradient", async () => {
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
});
