// The editor's preview in the real program: a display recording made here with real clicks and system sound
// plays from the program's media server with its sound (the tone comes back on the speaker's monitor; the
// element's own sound up to the recorded level, a web-audio gain stage above it), shows the cursor where the clicks were, and the crop window trims the picture.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { start_program, wait_until, type Program } from "../harness/program";
import { recording_steps } from "../harness/recording_steps";
import { preview_steps, type RecordedClick } from "../harness/preview_steps";
import { audio_of, changed_box, changed_white_box, loudest_tone, tone_in } from "../harness/pictures";
import { stop_child } from "../harness/x_server";

let app: Program;
beforeAll(async () => {
  app = await start_program();
}, 120000);
afterAll(async () => {
  await app?.stop();
});

const { project_folders, pick_source, recording_started, stop_from_bar, finalized_lines, system_sound_on, play_tone, recorded_click } = recording_steps(() => app);
const { video_state, ready, press, pause, seek, page_point, page_picture, recorded } = preview_steps(() => app);

// Where the clicks go on the 1920 x 1080 display, and the recording they make.
const CLICKS = [{ x: 600, y: 400 }, { x: 1300, y: 720 }];
// The recording's system sound: a tone no other scenario plays, so the monitor's is ours.
const TONE_HZ = 660;
let folder = "";

describe("the preview of a recording made here", () => {
  it("records the display with system sound and two clicks, and opens it in the editor", async () => {
    await system_sound_on();
    const sound = play_tone(TONE_HZ);
    try {
      const before = project_folders();
      await pick_source("display");
      await app.click_on("overlay_monitor_0", "[data-action=start-recording]");
      folder = await recording_started(before);
      for (const click of CLICKS) {
        await app.pointer.move(click.x - 40, click.y - 30);
        await new Promise((done) => setTimeout(done, 800));  // the recording's content: a still pointer, then a move and a click
        await recorded_click(click.x, click.y, 1500);
      }
      await stop_from_bar(folder, finalized_lines());
    } finally {
      await stop_child(sound);
    }
    // The recording carries the tone (what the preview must play back).
    const recorded = loudest_tone(audio_of(path.join(folder, "raw.mp4"))!, 16000, TONE_HZ);
    expect(recorded.amplitude, JSON.stringify(recorded)).toBeGreaterThan(1000);
  }, 180000);

  it("plays from the media server with its sound, through a gain stage only above the recorded level", async () => {
    const state = await ready();
    expect(state.src).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/.*\/raw\.mp4\?v=\d+$/);
    // At the default volume (the recorded level) the element plays its own sound: the webview's pipeline keeps
    // time badly once its sound is drawn off into web audio.
    const graph = () => app.script("main", `return document.querySelector("[data-preview-video]").dataset.audioGraph`);
    expect(await graph()).toBe("element");

    // The speaker sink's monitor, in blocks of 0.1 s: how many carry the recorded tone.
    const rate = 16000;
    const block = rate / 10;
    const listen = spawn("parec", ["-d", "speaker.monitor", "--format=s16le", "--channels=1", `--rate=${rate}`, "--latency-msec=50"], { stdio: ["ignore", "pipe", "ignore"] });
    let pending = Buffer.alloc(0);
    let blocks = 0;
    let toned = 0;
    let loudest = 0;
    listen.stdout!.on("data", (chunk: Buffer) => {
      pending = Buffer.concat([pending, chunk]);
      while (pending.length >= block * 2) {
        const samples = new Int16Array(pending.buffer.slice(pending.byteOffset, pending.byteOffset + block * 2));
        pending = pending.subarray(block * 2);
        const found = tone_in(samples, rate, TONE_HZ);
        blocks++;
        loudest = Math.max(loudest, found.amplitude);
        // Another scenario's 440 Hz may play into the same sink meanwhile; over a block of 0.1 s it and 660 Hz are
        // orthogonal, so the amplitude at 660 Hz alone tells the preview's tone, however loud the other is.
        if (found.amplitude > 1000) toned++;
      }
    });
    try {
      // The monitor delivers before the preview plays, so nothing the preview plays is missed.
      await wait_until(async () => blocks > 0, "the speaker's monitor recorded", 30000, 100);
      // Played from the start, and again from the start if it ends before the tone was heard (a loaded machine
      // can start the sound late).
      await wait_until(async () => {
        if (toned >= 3) return true;
        const s = await video_state();
        if (s && (s.paused || s.ended)) {
          if (s.ended || s.time > 1) await seek(0.05);
          await press("Play");
        }
        return null;
      }, "the recorded tone on the speaker's monitor while the preview plays", 90000, 300).catch((error: Error) => {
        throw new Error(`${error.message}: ${toned} of ${blocks} blocks with the tone, loudest ${loudest.toFixed(0)}`);
      });
    } finally {
      await stop_child(listen);
    }
    // Louder than recorded needs the gain stage.
    await app.script("main", `const input = document.querySelector('input[aria-label="Volume"]');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "10");
      input.dispatchEvent(new Event("input", { bubbles: true })); return 1`);
    await wait_until(async () => ((await graph()) === "gain" ? true : null), "the gain stage above the recorded level", 10000, 100);
  }, 150000);

  it("draws the cursor where each click was, at its time", async () => {
    await pause();
    // The clicks' times and the cursor come from the recording's own data, as the export reads it.
    const { clicks: all, cursor_at, shown_after } = await recorded(folder);
    // The control bar's Stop is a click of the recording too: ours are the ones at their places.
    const clicks = CLICKS.map((c) => all.find((r) => Math.abs(r.x * 1920 - c.x) < 2 && Math.abs(r.y * 1080 - c.y) < 2));
    expect(clicks.every((c) => c), JSON.stringify(all)).toBe(true);
    for (const [i, click] of (clicks as RecordedClick[]).entries()) {
      // After the click, once its ring is gone, with the cursor fully drawn: the pointer has rested there since.
      const t = shown_after(click.time)!;
      expect(t, `a time with the cursor shown after click ${i + 1}`).not.toBeNull();
      const cursor = cursor_at(t);
      expect(cursor.opacity, `the cursor at ${t} s`).toBe(1);
      expect(Math.hypot(cursor.x - click.x, (cursor.y - click.y) * 1080 / 1920), `the cursor at ${t} s: ${JSON.stringify(cursor)}`).toBeLessThan(0.002);
      await seek(t);
      const shown = await page_picture();
      const expected = await page_point(cursor.x, cursor.y);
      await app.script("main", `document.querySelector("[data-cursor]").style.visibility = "hidden"`);
      const hidden = await page_picture();
      await app.script("main", `document.querySelector("[data-cursor]").style.visibility = ""`);
      const [x, y] = [Math.round(expected.x), Math.round(expected.y)];
      const within = { x0: x - 100, y0: y - 100, x1: x + 100, y1: y + 100 };
      const box = changed_box(shown, hidden, within);
      const outline = changed_white_box(shown, hidden, within);
      const at = `click ${i + 1} at ${JSON.stringify(expected)}: the cursor drawn in ${JSON.stringify(box)}, its outline in ${JSON.stringify(outline)}`;
      expect(box, at).not.toBeNull();
      expect(outline, at).not.toBeNull();
      // The arrow's tip is the hot spot and the top left of its white outline (its soft shadow spreads past it):
      // within a few pixels of the click.
      expect(Math.abs(outline!.x0 - x), at).toBeLessThanOrEqual(5 * expected.ratio);
      expect(Math.abs(outline!.y0 - y), at).toBeLessThanOrEqual(5 * expected.ratio);
      expect(box!.x1 - box!.x0, at).toBeLessThan(120);
    }
  }, 120000);
});

describe("the crop window", () => {
  const crop_of_project = () => {
    const file = path.join(folder, "project.json");
    if (!existsSync(file)) return null;
    const document = JSON.parse(readFileSync(file, "utf8")) as { editor_state?: { exportState?: { canvas?: { crop?: unknown } } } };
    return document.editor_state?.exportState?.canvas?.crop ?? null;
  };

  // Done, in the window's header.
  async function crop_window_closed(): Promise<void> {
    await app.click_on("crop-editor", "[data-screen=crop] header button");
    await app.wait_x(/^Crop recording$/, (ws) => ws.every((w) => !w.viewable), "the crop window closed");
  }

  it("Crop opens the window; a drag of the north-west handle past the minimum leaves the south-east corner", async () => {
    await app.listen("main", ["crop-updated"]);
    await app.click_on("main", "[data-crop-button]");
    await app.until_x("Crop recording", (w) => w.viewable && w.width === 980 && w.height === 700, "the crop window: 980 x 700");
    await app.window("crop-editor");
    const from = await app.screen_point("crop-editor", "[data-corner=nw]");
    const to = await app.screen_point("crop-editor", "[data-corner=se]");
    await app.pointer.move(from.x, from.y);
    await app.pointer.down();
    for (const f of [0.25, 0.5, 0.75, 1, 1.1]) await app.pointer.move(Math.round(from.x + (to.x - from.x) * f), Math.round(from.y + (to.y - from.y) * f));
    await app.pointer.up();
    await app.until_heard("main", "crop-updated", 1);
    const last = await wait_until(async () => {
      const heard = (await app.heard("main")).filter((e) => e.event === "crop-updated");
      const crop = heard.at(-1)?.payload as { x: number; y: number; width: number; height: number };
      return crop && Math.abs(crop.width - 0.18) < 1e-9 ? crop : null;
    }, "a crop of side 0.18");
    expect(last.height).toBeCloseTo(0.18, 9);
    expect(last.x + last.width).toBeCloseTo(1, 9);
    expect(last.y + last.height).toBeCloseTo(1, 9);

    // The picture: scaled by zoom / 0.18 both ways, centred inside the crop.
    const transform = (await app.script("main", `return document.querySelector("[data-preview-picture]").style.transform`)) as string;
    const [sx, sy, tx] = (transform.match(/-?\d+(\.\d+)?(e-?\d+)?/g) ?? []).map(Number);
    expect(sx, transform).toBeCloseTo(sy, 6);
    const zoom = sx * 0.18;
    expect(zoom, transform).toBeGreaterThanOrEqual(1 - 1e-6);
    const centre = (0.5 / sx - tx / 100 - last.x) / 0.18;
    expect(centre, transform).toBeGreaterThanOrEqual(zoom > 1 ? 0.5 / zoom - 1e-6 : 0.5 - 1e-6);
    expect(centre, transform).toBeLessThanOrEqual(zoom > 1 ? 1 - 0.5 / zoom + 1e-6 : 0.5 + 1e-6);

    // Autosaved with the document.
    const saved = await wait_until(async () => {
      const crop = crop_of_project() as { width: number } | null;
      return crop && Math.abs(crop.width - 0.18) < 1e-9 ? crop : null;
    }, "the crop in project.json", 30000, 200);
    expect(saved).toMatchObject({ x: last.x, y: last.y, width: last.width, height: last.height });
    await crop_window_closed();
  }, 120000);

  it("a stored width of 2 opens as the whole width; without a session the window says there is no recording", async () => {
    await app.script("main", `localStorage.setItem("vs_crop_session", JSON.stringify({ recordingPath: arguments[0], crop: { x: 0, y: 0, width: 2, height: 1 }, aspectRatio: 16 / 9 }))`, [folder]);
    expect(await app.invoke("main", "open_crop_window")).toEqual({ ok: null });
    await app.until_x("Crop recording", (w) => w.viewable, "the crop window shown");
    await wait_until(async () => (await app.script("crop-editor", `return document.querySelector("[data-crop-frame]")?.style.width ?? null`)) === "100%" ? true : null,
      "the frame at the whole width");
    await crop_window_closed();

    await app.script("main", `localStorage.removeItem("vs_crop_session")`);
    expect(await app.invoke("main", "open_crop_window")).toEqual({ ok: null });
    await app.until_x("Crop recording", (w) => w.viewable, "the crop window shown");
    await wait_until(async () => ((await app.script("crop-editor", `return document.querySelector("[data-screen=crop]")?.textContent ?? ""`)) === "No recording available" ? true : null),
      "No recording available");
  }, 120000);
});
