// The selection mode on two monitors side by side (composited), and the recording controls, as X shows them.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { PROGRAM_EVENT_NAMES } from "../../../webui/src/shell/commands";
import { start_program, two_monitors, wait_until, type Program, type XWindow } from "../harness/program";

let app: Program;
beforeAll(async () => {
  app = await start_program({ monitors: two_monitors });
});
afterAll(async () => {
  await app?.stop();
});

const ok = { ok: null };
const rect = (w: { x: number; y: number; width: number; height: number }) => [w.x, w.y, w.width, w.height];
const by_x = (a: XWindow, b: XWindow) => a.x - b.x;

describe("selection mode", () => {
  it("covers every monitor with an overlay, once, and prepares the controls hidden", async () => {
    await app.listen("main", ["selection-cancelled"]);
    const displays = (await app.invoke("main", "get_displays")) as { ok: { id: number; x: number; y: number; width: number; height: number }[] };
    expect(displays.ok.map(rect)).toEqual(two_monitors.map(rect));

    expect(await app.invoke("main", "enter_multiscreen_selection_mode", { micEnabled: true, audioEnabled: false })).toEqual(ok);
    const overlays = await app.wait_x(/^Overlay$/, (ws) => ws.length === 2 && ws.every((w) => w.viewable), "two overlays");
    overlays.sort(by_x);
    for (const [n, overlay] of overlays.entries()) {
      const display = displays.ok.find((d) => d.id === n + 1)!;
      expect(rect(overlay), `overlay ${n}`).toEqual(rect(display));
      expect(overlay.state).toEqual(expect.arrayContaining(["_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"]));
    }
    await app.window("overlay_monitor_1");
    expect(await app.script("overlay_monitor_1", "return location.search")).toBe(
      "?mode=overlay&x=1920&y=0&w=1280&h=1024&index=1&mic=true&audio=false&source=display");
    expect((await app.x_window("Pennyvale")).viewable).toBe(false);
    expect((await app.x_window("Recording")).viewable).toBe(false);
    await app.until_log(/Entering multiscreen selection mode\. Mic: true, Audio: false, Source: None/);
    await app.until_log(/Detected 2 monitors/);

    // Asked again (a second click on the toolbar): nothing new.
    expect(await app.invoke("main", "enter_multiscreen_selection_mode", { micEnabled: true, audioEnabled: true, source: "area" })).toEqual(ok);
    await app.until_log(/Source: Some\("area"\)/);
    expect(await app.x_windows(/^Overlay$/)).toHaveLength(2);
    expect(await app.x_windows(/^Recording$/)).toHaveLength(1);
  });

  it("cancels: tells the pages, closes the overlays and the controls, and brings main back", async () => {
    expect(await app.invoke("main", "exit_multiscreen_selection_mode")).toEqual(ok);
    await app.until_heard("main", "selection-cancelled", 1);
    await app.wait_x(/^(Overlay|Recording)$/, (ws) => ws.length === 0, "no overlay and no control window");
    await app.until_x("Pennyvale", (w) => w.viewable, "the main window shown");
  });

  it("shows the recording controls in place of main", async () => {
    expect(await app.invoke("main", "open_recording_control_window")).toEqual(ok);
    const controls = await app.until_x("Recording", (w) => w.viewable, "the control window shown");
    expect([controls.width, controls.height]).toEqual([208, 60]);
    expect(controls.state).toContain("_NET_WM_STATE_ABOVE");
    await app.until_x("Pennyvale", (w) => !w.viewable, "main hidden");
    await app.until_log(/\[PERF\] Recording controls native show completed elapsed_ms=\d+ visible=true/);
    // Twice: the same window, main stays hidden.
    expect(await app.invoke("main", "open_recording_control_window")).toEqual(ok);
    expect(await app.x_windows(/^Recording$/)).toHaveLength(1);
    expect((await app.x_window("Pennyvale")).viewable).toBe(false);
    expect(await app.invoke("main", "close_recording_control_window")).toEqual(ok);
    await app.wait_x(/^Recording$/, (ws) => ws.length === 0, "the control window closed");
    expect(await app.invoke("main", "close_recording_control_window")).toEqual(ok);
  });
});

describe("events reach every window", () => {
  // Every page listens to every event the program sends; main and the settings window must hear the same stream.
  const listen_all = `const done = arguments[arguments.length - 1];
    window.__pvAll = [];
    Promise.all(arguments[0].map((name) => window.__PENNYVALE__.listen(name, (e) => window.__pvAll.push(e)))).then(() => done(null));`;
  const heard_all = async (label: string) =>
    (await app.script(label, "return window.__pvAll")) as { event: string; payload: unknown }[];

  it("sends the settings window the same events as main, in the same order", async () => {
    expect(await app.invoke("main", "open_settings_window")).toEqual(ok);
    await app.window("settings");
    for (const label of ["main", "settings"]) await app.script_async(label, listen_all, [PROGRAM_EVENT_NAMES]);

    expect(await app.invoke("main", "exit_multiscreen_selection_mode")).toEqual(ok);
    expect(await app.invoke("main", "close_camera_window")).toEqual(ok);
    expect(await app.invoke("main", "open_transcription_settings")).toEqual(ok);
    expect(await app.invoke("settings", "select_transcription_model", { modelId: "small" })).toHaveProperty("ok");
    const names = ["selection-cancelled", "camera-closed", "settings-section-requested", "transcription-models-changed"];
    const main = await wait_until(async () => {
      const seen = await heard_all("main");
      return seen.length >= names.length ? seen : null;
    }, "main heard the four events", 30000, 100);
    const settings = await wait_until(async () => {
      const seen = await heard_all("settings");
      return seen.length >= names.length ? seen : null;
    }, "the settings window heard the four events", 30000, 100);
    expect(main.map((e) => e.event)).toEqual(names);
    expect(main[2].payload).toBe("transcription");
    expect(settings).toEqual(main);
  });
});
