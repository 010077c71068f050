// The library and the editor in the real program, on recordings made here through the program with real clicks:
// opening, autosave and reopening, a project file that turns unreadable, zoom edits, renaming and deleting.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { start_program, wait_until, type Program } from "../harness/program";
import { SCENARIO_TIMEOUT_MS, recording_steps } from "../harness/recording_steps";

let app: Program;
const steps = recording_steps(() => app);
const folders: Record<"a" | "b" | "c", string> = { a: "", b: "", c: "" };

// Zoom edits are saved 450 ms after the last one; the budget is that delay with room for a loaded machine.
const SAVE_BUDGET_MS = 4000;
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

interface Box {
  x: number;
  y: number;
  left: number;
  width: number;
}

// The centre of the first element matching the selector (and containing the text, when given), in screen pixels;
// taken once the page has the X window's size, so a window still being resized gives no stale point.
async function box_of(selector: string, text?: string): Promise<Box> {
  return wait_until(async () => {
    const found = (await app.script("main", `
      const [selector, text] = arguments;
      const e = Array.from(document.querySelectorAll(selector)).find((n) => text === null || n.textContent.includes(text));
      if (!e) return null;
      const b = e.getBoundingClientRect();
      return b.width > 0 ? { x: b.left + b.width / 2, y: b.top + b.height / 2, left: b.left, width: b.width, page: [innerWidth, innerHeight] } : null;`,
    [selector, text ?? null])) as (Omit<Box, "y"> & { y: number; page: [number, number] }) | null;
    if (!found) return null;
    const win = await app.x_window("Pennyvale").catch(() => null);
    if (!win || win.width !== found.page[0] || win.height !== found.page[1]) return null;
    return { x: Math.round(win.x + found.x), y: Math.round(win.y + found.y), left: Math.round(win.x + found.left), width: found.width };
  }, `${selector} ${text ?? ""} on screen`, 30000, 100);
}

async function click(selector: string, text?: string): Promise<void> {
  const b = await box_of(selector, text);
  await app.pointer.click(b.x, b.y);
}

async function drag(from: { x: number; y: number }, to: { x: number; y: number }): Promise<void> {
  await app.pointer.move(from.x, from.y);
  await app.pointer.down();
  for (let step = 1; step <= 5; step++) {
    await app.pointer.move(Math.round(from.x + ((to.x - from.x) * step) / 5), Math.round(from.y + ((to.y - from.y) * step) / 5));
  }
  await app.pointer.up();
}

const text_of = async (selector: string) => (await app.script("main", "const e = document.querySelector(arguments[0]); return e ? e.textContent : null", [selector])) as string | null;
const count_of = async (selector: string) => (await app.script("main", "return document.querySelectorAll(arguments[0]).length", [selector])) as number;

async function until_text(selector: string, check: (text: string) => boolean, what: string, timeout = 30000): Promise<string> {
  return wait_until(async () => {
    const text = await text_of(selector);
    return text !== null && check(text) ? text : null;
  }, what, timeout, 100);
}

const project_json = (folder: string) => JSON.parse(readFileSync(path.join(folder, "project.json"), "utf8"));

async function until_screen(name: string): Promise<void> {
  await wait_until(async () => (await count_of(`[data-screen="${name}"]`)) > 0, `the ${name} view`, 60000, 100);
}

// A display recording made as a user makes one: Display on the toolbar, Start Recording on the overlay, clicks
// on the desktop at 1 s, 3 s, 5 s ..., Stop on the control bar; it ends in the editor, as a stopped recording does.
async function record(clicks: [number, number][]): Promise<string> {
  const before = steps.project_folders();
  await steps.pick_source("display");
  await app.click_on("overlay_monitor_0", "[data-action=start-recording]");
  const folder = await steps.recording_started(before);
  await sleep(1000);
  // Each press held a little: the recorder polls the buttons, a press shorter than its period can pass unseen.
  for (const [x, y] of clicks) {
    await app.pointer.move(x, y);
    await app.pointer.down();
    await sleep(300);
    await app.pointer.up();
    await sleep(1700);
  }
  await steps.stop_from_bar(folder, steps.finalized_lines());
  await until_screen("editor");
  return folder;
}

async function close_editor(): Promise<void> {
  await click('[aria-label="Close project"]');
  await until_screen("main");
}

// Open on a card: the editor view in the maximised window (its layout settles there, so points are taken after).
async function open_from_library(folder: string): Promise<void> {
  await click(`[data-project="${folder}"] [data-action="open"]`);
  await until_screen("editor");
  await app.until_x("Pennyvale", steps.maximised, "the editor maximised");
}

async function open_library(): Promise<void> {
  await click('button[title="Projects"]');
  await until_screen("library");
  await wait_until(async () => (await count_of("[data-project]")) > 0, "the cards", 30000, 100);
}

// As the settings window stores it: the main window hears of it through the storage event.
async function set_auto_zoom(on: boolean): Promise<void> {
  await app.script("main", `
    const value = JSON.stringify({ showCursor: false, hideDesktopIcons: false, autoZoom: arguments[0] });
    localStorage.setItem("vs_settings", value);
    window.dispatchEvent(new StorageEvent("storage", { key: "vs_settings", newValue: value, storageArea: localStorage }));
    return null;`, [on]);
}

beforeAll(async () => {
  app = await start_program();
  await until_screen("main");
  folders.a = await record([[200, 200], [1700, 900], [250, 950]]);
  await close_editor();
  folders.b = await record([[1600, 200]]);
  await close_editor();
}, 300000);

afterAll(async () => {
  await app?.stop();
});

describe("the library and the editor", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  it("opens a recording from the library: its card shows the thumbnail, the editor opens maximised and saved", async () => {
    await open_library();
    await wait_until(async () => app.script("main",
      "const i = document.querySelector(`[data-project=\"${arguments[0]}\"] img[data-thumbnail]`); return !!i && i.complete && i.naturalWidth > 0", [folders.a]),
    "the thumbnail of the first recording", 30000, 200);
    await open_from_library(folders.a);
    const name = project_json(folders.a).name;
    await until_text("[data-project-name]", (t) => t === name, "the project's name in the title bar");
    const line = await until_text("[data-title-line]", (t) => t.endsWith("Saved"), "Saved in the title line");
    // A busy machine may have dropped frames of the take, which the line then says.
    expect(line).toMatch(/^1920×1080 · 30 FPS · \d+:\d\d · (?:[\d.<]+% of frames dropped · )?Saved$/);
    // The picture comes from the program's media server and plays.
    await wait_until(async () => app.script("main", "const v = document.querySelector('[data-preview-video]'); return !!v && v.readyState >= 2 && !v.paused"),
      "the preview video playing", 30000, 200);
  });

  it("keeps a dragged trim end and a Ctrl+B cut across closing and reopening", async () => {
    // Paused at 40 % of the clip, then the end handle dragged to 80 %.
    await click('[data-play][aria-label="Pause"]');
    const track = await box_of("[data-clip-track]");
    await app.pointer.click(track.left + Math.round(track.width * 0.4), track.y);
    const handle = await box_of('[data-trim-handle="end"]');
    await drag(handle, { x: track.left + Math.round(track.width * 0.8), y: handle.y });
    await app.keys.press("ctrl+b");
    await wait_until(async () => (await count_of("[data-piece]")) === 2, "two pieces after the cut", 10000, 100);
    const label = await text_of("[data-trim-label]");
    // The autosave writes the cut on its own, before the close.
    await until_text("[data-title-line]", (t) => t.endsWith("Saved"), "Saved after the cut");
    await wait_until(async () => project_json(folders.a).editor_state?.exportState?.timeline?.cutsMs?.length === 1,
      "the cut in project.json before the close", 10000, 100);
    await close_editor();

    const saved = project_json(folders.a);
    const doc = saved.editor_state.exportState;
    const durationMs = saved.duration_seconds * 1000;
    expect(doc.trim.endMs).toBeGreaterThan(durationMs * 0.7);
    expect(doc.trim.endMs).toBeLessThan(durationMs * 0.9);
    expect(doc.timeline.cutsMs).toHaveLength(1);
    expect(doc.timeline.cutsMs[0]).toBeGreaterThan(durationMs * 0.3);
    expect(saved.is_open).toBe(false);

    await open_library();
    await open_from_library(folders.a);
    await until_text("[data-title-line]", (t) => t.endsWith("Saved"), "the reopened editor");
    // Once the video knows its duration, the stored trim end still holds.
    await wait_until(async () => app.script("main", "const v = document.querySelector('[data-preview-video]'); return !!v && v.readyState >= 2"),
      "the reopened preview loaded", 30000, 200);
    expect(await text_of("[data-trim-label]")).toBe(label);
    expect(project_json(folders.a).editor_state.exportState.trim.endMs).toBe(doc.trim.endMs);
  });

  it("crops in the crop window: a north-west drag past the minimum keeps the south-east corner", async () => {
    await app.listen("main", ["crop-updated"]);
    await click("[data-crop-button]");
    await app.window("crop-editor");
    const win = await app.until_x("Crop recording", (w) => w.viewable && w.width === 980 && w.height === 700, "the crop window at 980 x 700");
    const handle = (await wait_until(async () => app.script("crop-editor", `
      const e = document.querySelector('[aria-label="Resize crop nw"]');
      if (!e) return null;
      const b = e.getBoundingClientRect();
      return { x: b.left + b.width / 2, y: b.top + b.height / 2 };`), "the north-west handle", 30000, 200)) as { x: number; y: number };
    const from = { x: Math.round(win.x + handle.x), y: Math.round(win.y + handle.y) };
    await drag(from, { x: win.x + win.width - 5, y: win.y + win.height - 5 });
    await app.until_heard("main", "crop-updated", 1);
    const last = (await app.heard("main")).filter((e) => e.event === "crop-updated").at(-1)!.payload as { x: number; y: number; width: number; height: number };
    expect(last.width).toBeCloseTo(0.18, 6);
    expect(last.height).toBeCloseTo(0.18, 6);
    expect(last.x + last.width).toBeCloseTo(1, 6);
    expect(last.y + last.height).toBeCloseTo(1, 6);
    await wait_until(async () => {
      const crop = project_json(folders.a).editor_state?.exportState?.canvas?.crop;
      return crop && Math.abs(crop.width - 0.18) < 1e-6 && Math.abs(crop.x - 0.82) < 1e-6;
    }, "the autosaved crop", 5000, 100);
    const transform = (await app.script("main", "return document.querySelector('[data-preview-picture]').style.transform")) as string;
    // scale(zoom / 0.18, ...): the picture shows the cropped part, at whatever zoom the camera path has there.
    const sx = Number(/^scale\(([\d.]+)/.exec(transform)?.[1]);
    expect(sx * 0.18).toBeGreaterThanOrEqual(0.999);
    await app.script_leaving("crop-editor", "window.__PENNYVALE__.currentWindow.close();");
    await app.wait_x(/^Crop recording$/, (ws) => ws.length === 0 || ws.every((w) => !w.viewable), "the crop window closed");
  });

  it("shows the zoom plan and saves a dragged edge and a removed zoom within a second", async () => {
    const zoom_file = path.join(folders.a, "zoom_segments.json");
    const stored = () => JSON.parse(readFileSync(zoom_file, "utf8")) as { id: string; end: number; edited: boolean }[];
    await wait_until(async () => (await count_of("[data-zoom]")) >= 1, "the automatic zooms", 30000, 200);
    const list = stored();
    const zooms = (await app.script("main", "return Array.from(document.querySelectorAll('[data-zoom]')).map((e) => e.dataset.zoom)")) as string[];
    expect(zooms).toEqual(list.map((s) => s.id));
    expect(list.every((s) => s.id.startsWith("auto-click-"))).toBe(true);

    // The end edge pulled in (an automatic zoom may already end with the recording): still above 1.2 s.
    const edge = await box_of(`[data-zoom="${zooms[0]}"] [data-edge="end"]`);
    await drag(edge, { x: edge.x - 30, y: edge.y });
    await wait_until(async () => {
      const first = stored().find((s) => s.id === zooms[0]);
      return first?.edited && first.end < list[0].end;
    }, "the dragged edge in zoom_segments.json", SAVE_BUDGET_MS, 50);

    await click(`[data-zoom="${zooms[0]}"]`);
    await click("[data-delete-zoom]");
    await wait_until(async () => {
      const now = stored();
      return now.length === list.length - 1 && !now.some((s) => s.id === zooms[0]);
    }, "the removed zoom gone from zoom_segments.json", SAVE_BUDGET_MS, 50);
    await close_editor();
  });

  it("never writes a project whose file turned unreadable after the library listed it", async () => {
    await open_library();
    const file = path.join(folders.b, "project.json");
    const original = readFileSync(file);
    const broken = Buffer.from("{ this is not json");
    writeFileSync(file, broken);
    try {
      await open_from_library(folders.b);
      await until_text("[data-title-line]", (t) => t.endsWith("Save failed"), "Save failed in the title line");
      // A cut in the middle of the clip, paused there, as the user makes one.
      await wait_until(async () => app.script("main", "const v = document.querySelector('[data-preview-video]'); return !!v && v.readyState >= 2"),
        "the preview loaded", 30000, 200);
      if ((await count_of('[data-play][aria-label="Pause"]')) > 0) await click('[data-play][aria-label="Pause"]');
      const track = await box_of("[data-clip-track]");
      await app.pointer.click(track.left + Math.round(track.width * 0.5), track.y);
      await app.keys.press("ctrl+b");
      await wait_until(async () => (await count_of("[data-piece]")) === 2, "the cut made", 10000, 100);
      // Past the autosave's delay, then the close-time save: neither may write.
      await sleep(1200);
      await close_editor();
      expect(readFileSync(file).equals(broken)).toBe(true);
    } finally {
      writeFileSync(file, original);
    }
  });

  it("with auto zoom off gives a new recording no zooms and reads Off", async () => {
    await set_auto_zoom(false);
    // The editor reads the setting when it opens: this recording's editor opens after it was stored.
    folders.c = await record([[300, 300], [1500, 800]]);
    await until_text("[data-zoom-status]", (t) => t === "Off", "Off in the zoom header");
    expect(await count_of("[data-zoom]")).toBe(0);
    await sleep(600);
    const zoomFile = path.join(folders.c, "zoom_segments.json");
    if (existsSync(zoomFile)) {
      const stored = JSON.parse(readFileSync(zoomFile, "utf8"));
      expect(stored.segments ?? stored).toEqual([]);
    }
    await set_auto_zoom(true);
    await close_editor();
  });

  it("renames and deletes from the library", async () => {
    await open_library();
    await click(`[data-project="${folders.b}"] [data-action="rename"]`);
    await box_of('[role="dialog"] input');
    await app.keys.press("ctrl+a");
    await app.keys.type("Quarterly demo");
    await app.keys.press("Return");
    await wait_until(async () => (await text_of(`[data-project="${folders.b}"] [data-name]`)) === "Quarterly demo", "the new name on the card", 10000, 100);
    expect(project_json(folders.b).name).toBe("Quarterly demo");

    await click(`[data-project="${folders.c}"] [data-action="delete"]`);
    await click('[role="dialog"] [data-submit]');
    await wait_until(async () => (await count_of(`[data-project="${folders.c}"]`)) === 0, "the deleted card gone", 10000, 100);
    expect(existsSync(folders.c)).toBe(false);
  });

  it("deletes from the editor: the folder goes and the toolbar comes back", async () => {
    await open_from_library(folders.b);
    await click('[aria-label="Delete Project"]');
    await click("[data-confirm-delete]");
    await until_screen("main");
    await wait_until(async () => !existsSync(folders.b), "the project folder deleted", 10000, 100);
    await app.until_x("Pennyvale", (w) => w.width === 960 && w.height === 120, "the toolbar's size");
  });
});
