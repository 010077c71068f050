// The real program's main and secondary windows on one composited 1920 x 1080 monitor, as X shows them.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import vm from "node:vm";
import { settings_title, start_program, type Program } from "../harness/program";
import { stub_bridge_script } from "../harness/bridge_source";

let app: Program;
beforeAll(async () => {
  app = await start_program();
});
afterAll(async () => {
  await app?.stop();
});

const ok = { ok: null };
const centred = (w: { x: number; y: number; width: number; height: number }, width: number, height: number) =>
  w.width === width && w.height === height && w.x === (1920 - width) / 2 && w.y === (1080 - height) / 2;

// The members of a bridge object, one level deep: what pages may rely on.
const shape_script = `
  const b = window.__PENNYVALE__;
  const shape = {};
  for (const key of Object.keys(b).sort()) {
    const value = b[key];
    shape[key] = value !== null && typeof value === "object" ? Object.keys(value).sort() : typeof value;
  }
  return shape;`;

describe("the program's windows", () => {
  it("gives its pages the bridge that the page harness stubs", async () => {
    const real = await app.script("main", shape_script);
    const sandbox: Record<string, unknown> = { window: {}, fetch: () => Promise.reject(new Error("no transport")) };
    vm.runInNewContext(stub_bridge_script("main", "http://127.0.0.1:1"), sandbox);
    const stub = vm.runInNewContext(`(function () { ${shape_script} })()`, sandbox);
    expect(real).toEqual(JSON.parse(JSON.stringify(stub)));
  });

  it("shapes the main window as the library, the toolbar and the editor", async () => {
    expect(await app.invoke("main", "set_project_library_mode")).toEqual(ok);
    await app.until_x("Pennyvale", (w) => w.viewable && centred(w, 780, 560) && !w.state.includes("_NET_WM_STATE_ABOVE"),
      "the library: 780 x 560, centred, not above");

    expect(await app.invoke("main", "set_toolbar_mode")).toEqual(ok);
    await app.until_x("Pennyvale", (w) => centred(w, 960, 120) && w.state.includes("_NET_WM_STATE_ABOVE"),
      "the toolbar: 960 x 120, centred, above");

    expect(await app.invoke("main", "set_editor_mode")).toEqual(ok);
    await app.until_x("Pennyvale", (w) => w.state.includes("_NET_WM_STATE_MAXIMIZED_VERT") &&
      w.state.includes("_NET_WM_STATE_MAXIMIZED_HORZ") && !w.state.includes("_NET_WM_STATE_ABOVE"), "the editor: maximised");
    await app.until_log(/INFO vireoscope_lib::commands: \[PERF\] Editor window shown after \d+ ms/);

    // Back from the editor: unmaximised before it takes the library's size.
    expect(await app.invoke("main", "set_project_library_mode")).toEqual(ok);
    await app.until_x("Pennyvale", (w) => centred(w, 780, 560) && !w.state.includes("_NET_WM_STATE_MAXIMIZED_VERT"),
      "the library again");
  });

  it("opens one camera window however often it is asked, and tells every page when it closes", async () => {
    await app.listen("main", ["camera-closed", "settings-section-requested"]);
    expect(await app.invoke("main", "close_camera_window")).toEqual(ok);
    await app.until_heard("main", "camera-closed", 1);

    expect(await app.invoke("main", "open_camera_window")).toEqual(ok);
    expect(await app.invoke("main", "open_camera_window")).toEqual(ok);
    await app.window("camera");
    const camera = await app.until_x("Camera", (w) => w.viewable, "the camera window");
    expect([camera.width, camera.height]).toEqual([200, 200]);
    expect(camera.state).toContain("_NET_WM_STATE_ABOVE");
    expect((await app.labels()).filter((l) => l === "camera")).toHaveLength(1);
    expect(await app.invoke("main", "is_camera_window_open")).toEqual({ ok: true });

    expect(await app.invoke("main", "close_camera_window")).toEqual(ok);
    await app.until_heard("main", "camera-closed", 2);
    await app.until_labels((labels) => !labels.includes("camera"), "the camera window to close");
    expect(await app.invoke("main", "is_camera_window_open")).toEqual({ ok: false });
  });

  it("opens the settings at a section, and brings an open one back to its place and size", async () => {
    expect(await app.invoke("main", "open_transcription_settings")).toEqual(ok);
    await app.window("settings");
    expect(await app.script("settings", "return location.search")).toBe("?mode=settings&section=transcription");
    await app.until_x(settings_title, (w) => w.viewable && centred(w, 520, 720), "the settings window centred");
    // Moved and resized (here: by X and by the page), then asked for again.
    const before = await app.x_window(settings_title);
    await app.x.text("xdotool", "windowmove", before.id, "10", "20");
    await app.script_async("settings", "const done = arguments[0]; window.__PENNYVALE__.currentWindow.setSize(600, 760).then(() => done(null));");
    await app.until_x(settings_title, (w) => w.width === 600 && w.x < 100, "the settings window moved and resized");
    expect((await app.heard("main")).filter((e) => e.event === "settings-section-requested")).toEqual([]);

    expect(await app.invoke("main", "open_transcription_settings")).toEqual(ok);
    await app.until_x(settings_title, (w) => centred(w, 520, 720), "the settings window centred again at 520 x 720");
    await app.until_heard("main", "settings-section-requested", 1);
    expect((await app.heard("main")).find((e) => e.event === "settings-section-requested")?.payload).toBe("transcription");
  });

  it("keeps the crop editor at its minimum size", async () => {
    expect(await app.invoke("main", "open_crop_window")).toEqual(ok);
    const crop = await app.until_x("Crop recording", (w) => w.viewable && centred(w, 980, 700), "the crop editor centred");
    await app.x.text("xdotool", "windowsize", crop.id, "100", "100");
    await app.until_x("Crop recording", (w) => w.width !== 980, "the crop editor to take a new size");
    const after = await app.x_window("Crop recording");
    expect(after.width).toBeGreaterThanOrEqual(700);
    expect(after.height).toBeGreaterThanOrEqual(520);
  });

  it("answers the main window's commands with an error once main is gone", async () => {
    // Not awaited through the driver: the page that would hear the reply is going away.
    await app.script_leaving("main", "window.__PENNYVALE__.invoke('close_window');");
    await app.until_labels((labels) => !labels.includes("main"), "the main window to close");
    await app.wait_x(/^Pennyvale$/, (ws) => ws.length === 0, "the main X window gone");
    expect(await app.invoke("settings", "set_editor_mode")).toEqual({ err: "Main window not found" });
    expect(await app.invoke("settings", "set_project_library_mode")).toEqual({ err: "Main window not found" });
  });
});
