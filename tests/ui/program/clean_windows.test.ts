// Windows that paint cleanly, as X shows them: each window's picture after its page has changed (a language
// switch, toggles, an area dragged over several sizes) is the picture of a fresh window in the same state,
// with the compositing manager and without it. Pictures that differ are kept in the temporary folder and
// named in the failure.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync, type ChildProcess } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { Program, settings_title, start_program, wait_until, type XWindow } from "../harness/program";
import { changed_box, crop_picture, picture_of_png, type Picture } from "../harness/pictures";
import { remove_folder, stop_child } from "../harness/x_server";

let app: Program;
let home: string;

beforeAll(async () => {
  home = mkdtempSync(path.join(tmpdir(), "pv-clean-windows-"));
  app = await start_program({ home });
}, 300000);

afterAll(async () => {
  await app?.stop();
  if (home) remove_folder(home);
});

const query = (label: string, body: string, args: unknown[] = []) => app.script(label, body, args);

async function until(label: string, body: string, what: string, args: unknown[] = []): Promise<void> {
  await wait_until(async () => (await query(label, body, args).catch(() => null)) || null, what, 60000, 100);
}

const same = (a: Picture, b: Picture) => a.width === b.width && a.height === b.height && a.pixels.equals(b.pixels);
const whole = (p: Picture) => ({ x0: 0, y0: 0, x1: p.width - 1, y1: p.height - 1 });

// What X shows of a rectangle of the screen once it has stopped changing (two pictures in a row alike).
async function settled(area: { x: number; y: number; width: number; height: number }, what: string): Promise<Picture> {
  let last: Picture | null = null;
  return wait_until(async () => {
    const now = crop_picture(picture_of_png(await app.screen_png()), area.x, area.y, area.width, area.height);
    const done = last !== null && same(last, now);
    last = now;
    return done ? now : null;
  }, `${what} to settle on screen`, 30000, 200);
}

// The toolbar once its page has painted and its picture has settled: the page's controls can be there before
// the window's first frame reaches the screen (a busy machine showed a bare window settled for 400 ms).
async function toolbar_shown(bar: XWindow, what: string): Promise<Picture> {
  const labelled = (p: Picture) => {
    let light = 0;
    for (let i = 0; i < p.pixels.length; i += 3) if (Math.min(p.pixels[i]!, p.pixels[i + 1]!, p.pixels[i + 2]!) >= 200) light++;
    return light >= 200;  // the labels' white glyphs: about 1,300 pixels
  };
  return wait_until(async () => {
    const picture = await settled(bar, what);
    return labelled(picture) ? picture : null;
  }, `${what} drawn`, 60000, 200);
}

// The pointer away from every window, so that no hover state differs between two pictures.
const pointer_aside = () => app.pointer.move(5, 1075);

// Text drawn twice can differ in a few edge pixels of its glyphs (seen: 9 pixels of a toolbar row); what was
// left of an earlier frame covers far more (a ghost label, a heading, a rectangle's edges: hundreds at least).
const GLYPH_EDGE_PIXELS = 40;
// The width of WebKit's overlay scrollbar at a window's right edge.
const OVERLAY_SCROLLBAR_PX = 10;

function differing_pixels(a: Picture, b: Picture): number {
  let count = 0;
  for (let i = 0; i < a.pixels.length; i += 3) {
    const d = Math.abs(a.pixels[i]! - b.pixels[i]!) + Math.abs(a.pixels[i + 1]! - b.pixels[i + 1]!) + Math.abs(a.pixels[i + 2]! - b.pixels[i + 2]!);
    if (d >= 60) count++;
  }
  return count;
}

// Where two pictures of one window differ beyond the edges of glyphs (null when they match); both are kept
// as PNG files.
function difference(a: Picture, b: Picture, name: string): string | null {
  const box = changed_box(a, b, whole(a));
  const count = differing_pixels(a, b);
  if (!box || count <= GLYPH_EDGE_PIXELS) return null;
  return `${count} pixels within ${box.x1 - box.x0 + 1} x ${box.y1 - box.y0 + 1} at ${box.x0}, ${box.y0} (pictures in ${kept_pictures(a, b, name)})`;
}

// Keeps both pictures as PNG files in a temporary folder, and names it.
function kept_pictures(a: Picture, b: Picture, name: string): string {
  const kept = mkdtempSync(path.join(tmpdir(), `pv-${name}-`));
  for (const [p, file] of [[a, "changed.png"], [b, "fresh.png"]] as const) {
    execFileSync("convert", ["-size", `${p.width}x${p.height}`, "-depth", "8", "rgb:-", path.join(kept, file)], { input: p.pixels });
  }
  return kept;
}

// A label left under a translucent toolbar bar (94 % opaque) showed through it at about 6 %: some 14 levels a
// channel over the bar's dark ground, under the step above. Two programs' drawings of the same toolbar differ in the
// antialiased edges of its glyphs, icons and rounded ends (seen: 124 to 317 pixels past the step above, either
// way), never on flat ground. So on the toolbar a pixel counts when it differs by 8 levels a channel (24 in
// sum) and one of the two pictures is flat around it (its eight neighbours within 8 in sum of it): a mark
// left on the ground, or a mark missing from it. Measured: a ghost label 860 such pixels, clean drawings 0.
// GLYPH_EDGE_PIXELS of them are allowed.
const MARK_STEP = 24;
const FLAT_GROUND = 8;

function marks_on_ground(changed: Picture, fresh: Picture, name: string): string | null {
  const { width, height } = fresh;
  const at = (x: number, y: number) => (y * width + x) * 3;
  const apart = (p: Picture, i: number, q: Picture, j: number) =>
    Math.abs(p.pixels[i]! - q.pixels[j]!) + Math.abs(p.pixels[i + 1]! - q.pixels[j + 1]!) + Math.abs(p.pixels[i + 2]! - q.pixels[j + 2]!);
  const flat = (p: Picture, x: number, y: number) => {
    for (let dy = -1; dy <= 1; dy++) for (let dx = -1; dx <= 1; dx++) if (apart(p, at(x + dx, y + dy), p, at(x, y)) > FLAT_GROUND) return false;
    return true;
  };
  let count = 0;
  for (let y = 1; y < height - 1; y++) {
    for (let x = 1; x < width - 1; x++) {
      const i = at(x, y);
      if (apart(changed, i, fresh, i) >= MARK_STEP && (flat(fresh, x, y) || flat(changed, x, y))) count++;
    }
  }
  if (count <= GLYPH_EDGE_PIXELS) return null;
  return `${count} pixels differ on flat ground (pictures in ${kept_pictures(changed, fresh, name)})`;
}

async function open_settings(): Promise<XWindow> {
  expect(await app.invoke("main", "open_settings_window")).toEqual({ ok: null });
  await app.window("settings");
  await until("settings", "return document.querySelector('[data-screen=settings] [role=radio][aria-checked=true]') ? true : null", "the settings page");
  return app.until_x(settings_title, (w) => w.viewable && w.width === 520, "the settings window shown");
}

async function close_settings(): Promise<void> {
  await app.script_leaving("settings", "window.__PENNYVALE__.currentWindow.close()");
  await app.until_labels((labels) => !labels.includes("settings"), "the settings window closed");
}

async function choose_language(name: string, lang: string): Promise<void> {
  await query("settings", `[...document.querySelectorAll('[role=radio]')].find((b) => b.textContent === arguments[0]).click(); return null;`, [name]);
  await until("main", "return document.documentElement.lang === arguments[0] ? true : null", `the main window in ${lang}`, [lang]);
  await until("settings", "return document.documentElement.lang === arguments[0] ? true : null", `the settings in ${lang}`, [lang]);
}

// The settings window after a language switch matches a fresh one in that language (no English under the
// Chinese, no toolbar through it).
async function settings_paint_cleanly(): Promise<void> {
  await pointer_aside();
  let shown = await open_settings();
  await settled(shown, "the settings in English");
  await choose_language("简体中文", "zh-CN");
  const changed = await settled(shown, "the settings after a language switch");
  await close_settings();

  shown = await open_settings();
  const fresh = await settled(shown, "a fresh settings window");
  // The overlay scrollbar's indicator shows for a moment when the page's height changes (the switch): its
  // strip at the right edge is left out; paint left behind shows in the rows, where the page draws.
  const rows = (p: Picture) => crop_picture(p, 0, 0, p.width - OVERLAY_SCROLLBAR_PX, p.height);
  expect(difference(rows(changed), rows(fresh), "settings"), "after a switch against fresh").toBeNull();
  await choose_language("English", "en");
  await close_settings();
}

// An area dragged over several sizes leaves only its last rectangle on the overlay: the picture matches an
// overlay where the same rectangle was dragged at once.
async function area_paints_cleanly(): Promise<void> {
  const overlay_with = async (corners: [number, number][]): Promise<Picture> => {
    expect(await app.invoke("main", "enter_multiscreen_selection_mode", { micEnabled: false, audioEnabled: false, source: "area" })).toEqual({ ok: null });
    await app.window("overlay_monitor_0");
    await until("overlay_monitor_0", "return document.querySelector('[data-picker=area]') ? true : null", "the area picker");
    const x_overlay = await app.until_x("Overlay", (w) => w.viewable, "the overlay shown");
    await settled(x_overlay, "the area overlay");
    await app.pointer.move(300, 300);
    await app.pointer.down();
    for (const [x, y] of corners) {
      await app.pointer.move(x, y);
      const size = `${x - 300}x${y - 300}`;
      await until("overlay_monitor_0", "const r = document.querySelector('[data-testid=area-rect]'); return r && r.textContent.startsWith(arguments[0]) ? true : null",
        `the rectangle at ${size}`, [size]);
      await settled(x_overlay, `the rectangle at ${size}`);
    }
    await app.pointer.up();
    await pointer_aside();
    const picture = await settled(x_overlay, "the dragged area");
    await app.keys.press("Escape");
    await app.until_labels((labels) => !labels.some((l) => l.startsWith("overlay_monitor_")), "the overlay closed");
    await app.until_x("Pennyvale", (w) => w.viewable, "the toolbar back");
    return picture;
  };
  const dragged = await overlay_with([[1300, 900], [700, 800], [1100, 500], [600, 600]]);
  const direct = await overlay_with([[600, 600]]);
  expect(difference(dragged, direct, "area"), "dragged over sizes against dragged at once").toBeNull();
}

describe("with the compositing manager", () => {
  it("the settings window after language switches is the fresh window's picture, and opaque", settings_paint_cleanly, 300000);
  it("the area overlay shows only the rectangle it has", area_paints_cleanly, 300000);
});

describe("without a compositing manager", () => {
  beforeAll(async () => {
    await app.x.stop_compositor();
  });
  it("the settings window after language switches is the fresh window's picture, and opaque", settings_paint_cleanly, 300000);
  it("the area overlay shows only the rectangle it has", area_paints_cleanly, 300000);
});

// The toolbar stays above ordinary windows opened after it, and is still kept above after an area selection
// left with Escape (the window manager's state of the window, and the stacking order it keeps).
describe("the toolbar above other windows", () => {
  const stacking = async () =>
    ((await app.x.text("xprop", "-root", "_NET_CLIENT_LIST_STACKING")).match(/0x[0-9a-f]+/g) ?? []).map((id) => Number(id));
  let seen = "";
  const above_all = async (covers: string[]) => {
    const bar = await app.x_window("Pennyvale");
    const order = await stacking();
    seen = `toolbar ${bar.id} ${JSON.stringify(bar.state)}, stacking ${order.join(" ")}, covers ${covers.join(" ")}`;
    if (!bar.viewable || !bar.state.includes("_NET_WM_STATE_ABOVE")) return false;
    return covers.every((cover) => order.indexOf(Number(bar.id)) > order.indexOf(Number(cover)));
  };

  it("two windows opened later do not cover it, before and after an area selection left with Escape", async () => {
    const covers: string[] = [];
    const children: ChildProcess[] = [];
    for (const n of [1, 2]) {
      children.push(app.x.start_child("xmessage", ["-title", `pv-cover-${n}`, "-geometry", "1400x500+260+290", `cover ${n}`]));
      covers.push((await app.until_x_any(`pv-cover-${n}`, (w) => w.viewable, `cover window ${n}`)).id);
    }
    try {
      await wait_until(() => above_all(covers), "the toolbar above both windows", 30000, 200).catch((e) => {
        throw new Error(`${(e as Error).message}: ${seen}`);
      });
      expect(await app.invoke("main", "enter_multiscreen_selection_mode", { micEnabled: false, audioEnabled: false, source: "area" })).toEqual({ ok: null });
      await app.window("overlay_monitor_0");
      await until("overlay_monitor_0", "return document.querySelector('[data-picker=area]') ? true : null", "the area picker");
      await app.until_x("Overlay", (w) => w.viewable, "the overlay shown");
      await app.keys.press("Escape");
      await app.until_labels((labels) => !labels.some((l) => l.startsWith("overlay_monitor_")), "the overlay closed");
      await wait_until(() => above_all(covers), "the toolbar back above both windows", 30000, 200).catch((e) => {
        throw new Error(`${(e as Error).message}: ${seen}`);
      });
    } finally {
      for (const child of children) await stop_child(child);
    }
  }, 300000);
});

// The toolbar after its texts changed (toggles, then English to Chinese) against the toolbar of a
// program started afresh in the same state, on a screen that nothing composites and on a composited one.
describe("the toolbar", () => {
  const screens = [
    { screen: "without a compositing manager", compositor: false },
    { screen: "with the compositing manager", compositor: true },
  ];
  for (const { screen, compositor } of screens) it(`${screen}: after its texts changed is the picture of a freshly started toolbar`, async () => {
    // Both programs start on the same screen: one started under a compositing manager that then went away
    // draws its antialiased edges differently from one started without it.
    await app.stop();
    app = await start_program({ home, compositor });
    await pointer_aside();
    const bar = await app.until_x("Pennyvale", (w) => w.viewable && w.height === 120, "the toolbar");
    await until("main", "return document.querySelector('button[data-toggle=system-audio]') ? true : null", "the toolbar's controls");
    if ((await query("main", "return document.documentElement.lang")) !== "en") {
      await open_settings();
      await choose_language("English", "en");
      await close_settings();
    }
    for (const toggle of ["system-audio", "system-audio"]) {
      const before = await query("main", "return document.querySelector(`button[data-toggle=${arguments[0]}]`).textContent", [toggle]);
      await query("main", "document.querySelector(`button[data-toggle=${arguments[0]}]`).click(); return null", [toggle]);
      await until("main", "return document.querySelector(`button[data-toggle=${arguments[0]}]`).textContent !== arguments[1] ? true : null", "the toggle's text", [toggle, before]);
      await settled(bar, "the toolbar after a toggle");
    }
    await open_settings();
    await choose_language("简体中文", "zh-CN");
    await close_settings();
    await pointer_aside();
    const changed = await toolbar_shown(bar, "the toolbar in Chinese");

    await app.stop();
    app = await start_program({ home, compositor });
    await until("main", "return document.documentElement.lang === 'zh-CN' && document.querySelector('button[data-toggle=system-audio]') ? true : null", "the toolbar in Chinese again");
    await pointer_aside();
    const fresh_bar = await app.until_x("Pennyvale", (w) => w.viewable && w.height === 120, "the toolbar");
    const fresh = await toolbar_shown(fresh_bar, "the fresh toolbar");
    expect(marks_on_ground(changed, fresh, `toolbar-${compositor ? "composited" : "bare"}`), "after changes against fresh").toBeNull();
  }, 300000);
});
