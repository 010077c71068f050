// Overlays the user can see through, with or without a compositing manager: without one, each overlay shows a
// picture of its monitor taken after the main window left; with one, the desktop itself shows through.
import { afterAll, beforeAll, expect, it } from "vitest";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { start_program, wait_until, type Program } from "../harness/program";

let app: Program;
beforeAll(async () => {
  app = await start_program({ compositor: false });
});
afterAll(async () => {
  await app?.stop();
});

// The colour X shows at one screen point, as "#RRGGBB".
async function colour_at(x: number, y: number): Promise<string> {
  const text = (await app.x.text("import", "-window", "root", "-crop", `1x1+${x}+${y}`, "-depth", "8", "txt:-")) as string;
  const hex = /#([0-9A-Fa-f]{6})/.exec(text)?.[1];
  if (!hex) throw new Error(`no colour in ${text}`);
  return `#${hex.toUpperCase()}`;
}

// Magenta, give or take what the picture's compression moves a colour.
const magenta = (hex: string) => {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return r > 235 && g < 20 && b > 235;
};

async function backdrop_of(label: string): Promise<boolean> {
  const reply = await app.invoke(label, "plugin:window|backdrop");
  if (!("ok" in reply)) throw new Error(`backdrop: ${JSON.stringify(reply)}`);
  return reply.ok as boolean;
}

it("shows a window beneath through an overlay on a screen that nothing composites", async () => {
  // A magenta window at (100, 100), 400 x 300, where the overlay will cover it.
  const picture = path.join(app.x.folder, "magenta.png");
  execFileSync("convert", ["-size", "400x300", "xc:#FF00FF", picture]);
  app.x.start_child("display", ["-title", "pv-magenta", "-geometry", "+100+100", picture]);
  await wait_until(async () => (await colour_at(300, 250)) === "#FF00FF", "the magenta window on the screen");

  expect(await app.invoke("main", "enter_multiscreen_selection_mode", { micEnabled: false, audioEnabled: false })).toEqual({ ok: null });
  await app.until_x("Overlay", (w) => w.viewable && w.width === 1920 && w.height === 1080, "the overlay over the monitor");
  await app.window("overlay_monitor_0");
  expect(await backdrop_of("overlay_monitor_0")).toBe(true);
  // The window draws the picture beneath its page, which stays transparent.
  expect(await app.script("overlay_monitor_0", "return getComputedStyle(document.documentElement).backgroundImage")).toBe("none");
  // The overlay screens draw over the picture; with this page's own screen set aside, the picture shows.
  await app.script("overlay_monitor_0", "document.getElementById('root').style.visibility = 'hidden'; return null;");
  await wait_until(async () => magenta(await colour_at(300, 250)), "the magenta window seen through the overlay");
  expect((await app.x_window("Overlay")).viewable).toBe(true);

  expect(await app.invoke("main", "exit_multiscreen_selection_mode")).toEqual({ ok: null });
  await app.wait_x(/^Overlay$/, (ws) => ws.length === 0, "the overlay closed");
});

it("gives the overlays no picture once the screen is composited", async () => {
  await app.x.start_compositor();
  // GDK learns of the compositor from the selection; the main window's page sees it as the shell does.
  await wait_until(async () => {
    expect(await app.invoke("main", "enter_multiscreen_selection_mode", { micEnabled: false, audioEnabled: false })).toEqual({ ok: null });
    await app.window("overlay_monitor_0");
    if (!(await backdrop_of("overlay_monitor_0"))) return true;
    await app.invoke("main", "exit_multiscreen_selection_mode");
    await app.wait_x(/^Overlay$/, (ws) => ws.length === 0, "the overlay closed");
    return false;
  }, "an overlay without a picture", 60000, 500);
});
