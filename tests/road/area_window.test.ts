// Takes of an area and of a window, from a fresh home on a busy machine, with the clock and the moving window
// changing under them: each 20 s; the editor opens and plays each; the area's take shows what the screen showed
// in that area, the window's take what the window showed.
import { describe, it } from "vitest";
import { wait_until, type Program } from "../ui/harness/program";
import { recording_steps } from "../ui/harness/recording_steps";
import { preview_steps } from "../ui/harness/preview_steps";
import { crop_picture, picture_of_png, type Picture } from "../ui/harness/pictures";
import type { Rect } from "../ui/harness/x_server";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { load_workers } from "./busy_machine";
import { check_preview_plays, close_editor } from "./editor_checks";
import { differing_share, duration_of, scaled_frame, video_stream } from "./frames";
import { fresh_program } from "./fresh_program";
import { Road, walk } from "./road";
import { start_scene, type Scene } from "./scene";

const TAKE_S = 20;

let app: Program;
let scene: Scene;
fresh_program(async (started) => {
  app = started;
  scene = await start_scene(app);
});

const steps = recording_steps(() => app);
const preview = preview_steps(() => app);
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

// A take already started: the screen's picture of `rect` halfway through, then Stop; the editor plays it; its
// frame at the screenshot's time against the screenshot.
async function record_and_look(road: Road, before: string[], rect: Rect): Promise<void> {
  const folder = await road.step("recording-started", "the recording started", () => steps.recording_started(before),
    async () => road.save_png("start-failed.png", await app.screen_png()));
  // The take's clock is the page's own timing lines (the harness sees the start only once the bar answers,
  // seconds later on a busy machine), on the same epoch clock as this process.
  const page_at_ms = (line: string) => Number([...app.log().matchAll(new RegExp(`\\[PERF_UI\\] ${line} \\{"at_ms":(\\d+)`, "g"))].at(-1)?.[1]);
  const started = page_at_ms("recording-started") || Date.now();
  await sleep((TAKE_S * 1000) / 2);
  const at_s = (Date.now() - started) / 1000;
  const screen: Picture = crop_picture(picture_of_png(await app.screen_png()), rect.x, rect.y, rect.width, rect.height);
  await sleep((TAKE_S * 1000) / 2);
  await road.step("editor-opens", "the editor opening by itself after Stop", () => steps.stop_from_bar(folder, steps.finalized_lines()),
    async () => road.save_png("after-stop.png", await app.screen_png()));
  const shown_at = Date.now();
  road.check("editor-shown", true, "the editor after Stop", road.save_png("editor.png", await app.screen_png()));
  await check_preview_plays(road, app, preview, TAKE_S + 5, shown_at);

  const raw = path.join(folder, "raw.mp4");
  const video = video_stream(raw);
  const length = duration_of(raw);
  road.check("take-size", Math.abs(video.width - rect.width) <= 2 && Math.abs(video.height - rect.height) <= 2,
    `raw.mp4 is ${video.width} x ${video.height}; the take was of ${rect.width} x ${rect.height}`);
  const take_s = (page_at_ms("stop-clicked") - started) / 1000;
  road.check("take-length", Math.abs(length - take_s) <= 1.5, `raw.mp4 lasts ${length.toFixed(2)} s; the take ran ${take_s.toFixed(2)} s from its start to Stop`);
  // The screen at the screenshot: the moving block stands elsewhere a moment later, the rest holds.
  const frame = scaled_frame(raw, at_s, screen.width, screen.height);
  const share = differing_share(frame, screen);
  const side = road.file("content.png");
  execFileSync("convert", [road.save_picture("screen.png", screen), road.save_picture("recorded.png", frame), "+append", side]);
  road.check("content-is-the-target", share <= 0.12, `${(share * 100).toFixed(1)} % of the take's frame at ${at_s.toFixed(1)} s differs from the screen there (at most 12 %: the moving block)`, side);
}

describe("area and window takes", { timeout: 15 * 60 * 1000 }, () => {
  it("records an area over the changing windows: the take is that area", async () => {
    const road = new Road("area", "A 20 s take of an area");
    await walk(road, async () => {
      road.note(`machine kept busy by ${load_workers()} stress-ng workers`);
      // Over the clock and the top of the moving window; even sizes, as the encoder wants them.
      const rect: Rect = { x: scene.clock.x - 20, y: scene.clock.y - 20, width: 640, height: (scene.motion.y + 80 - (scene.clock.y - 20)) & ~1 };
      const before = steps.project_folders();
      await steps.pick_source("area");
      await app.pointer.move(rect.x, rect.y);
      await app.pointer.down();
      await app.pointer.move(rect.x + rect.width / 2, rect.y + rect.height / 2);
      await app.pointer.move(rect.x + rect.width, rect.y + rect.height);
      await app.pointer.up();
      const shown = await wait_until(async () => {
        const text = (await app.script("overlay_monitor_0", "return document.querySelector('[data-testid=area-rect]')?.textContent ?? ''")) as string;
        return text.startsWith(`${rect.width}x${rect.height}`) ? text : null;
      }, "the area's rectangle", 20000, 200).catch(() => null);
      road.gate("area-picked", shown !== null, `the overlay's rectangle reads ${rect.width}x${rect.height}`, road.save_png("area-picked.png", await app.screen_png_of("overlay_monitor_0")));
      await app.keys.press("Return");
      await record_and_look(road, before, rect);
    });
  });

  it("records a window: the take is that window", async () => {
    const road = new Road("window", "A 20 s take of a window");
    await walk(road, async () => {
      await close_editor(app);
      // The take is of the window with its frame: the client area and the frame's extents around it.
      const client = await app.until_x_any("pv-motion", (w) => w.viewable, "the moving window");
      const extents = /= (\d+), (\d+), (\d+), (\d+)/.exec(await app.x.text("xprop", "-id", client.id, "_NET_FRAME_EXTENTS"))?.slice(1).map(Number) ?? [0, 0, 0, 0];
      const [left, right, top, bottom] = extents as [number, number, number, number];
      const target: Rect = { x: client.x - left, y: client.y - top, width: client.width + left + right, height: client.height + top + bottom };
      road.note(`the window: client ${client.width} x ${client.height} at ${client.x}, ${client.y}; frame extents ${extents.join(", ")}`);
      const before = steps.project_folders();
      await steps.pick_source("window");
      await wait_until(async () => (await app.script("overlay_monitor_0", "return document.querySelector('[data-picker=window]').textContent")) !== "Loading windows...", "the window list", 30000, 200);
      await app.pointer.move(client.x + client.width / 2, client.y + client.height / 2);
      await app.pointer.move(client.x + client.width / 2 + 3, client.y + client.height / 2 + 3);
      const hovered = await wait_until(async () => (await app.script("overlay_monitor_0", "return document.querySelector('[data-testid=hovered-window]')?.textContent ?? null")) as string | null,
        "the hovered window", 20000, 200).catch(() => null);
      road.gate("window-hovered", hovered?.includes("pv-motion") ?? false, `the overlay outlines ${hovered}`, road.save_png("window-hovered.png", await app.screen_png_of("overlay_monitor_0")));
      await app.pointer.click(client.x + client.width / 2 + 3, client.y + client.height / 2 + 3);
      await record_and_look(road, before, target);
    });
  });
});
