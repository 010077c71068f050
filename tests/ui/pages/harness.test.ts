// The page harness itself: fixtures answer, every call is recorded with its body, events travel between pages
// and window operations are logged.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { fail, launch_chromium, start_pages, type Pages } from "../harness/pages";

let browser: Browser;
let ui: Pages;
beforeAll(async () => {
  browser = await launch_chromium();
});
afterAll(async () => {
  await browser.close();
});
beforeEach(async () => {
  ui = await start_pages({ browser, fixtures: { get_temp_dir: "/tmp", start_recording: fail("A recording is already running") } });
});
afterEach(async () => {
  await ui.stop();
});

const invoke = (page: import("playwright-core").Page, script: string) =>
  page.evaluate(`(async () => { try { return { ok: await ${script} }; } catch (e) { return { err: e }; } })()`);

describe("stub bridge", () => {
  it("answers from the fixtures and records each call", async () => {
    const main = await ui.open("main");
    const cases: [string, unknown][] = [
      [`window.__PENNYVALE__.invoke("get_temp_dir")`, { ok: "/tmp" }],
      [`window.__PENNYVALE__.invoke("start_recording", { config: { fps: 30 } })`, { err: "A recording is already running" }],
      [`window.__PENNYVALE__.invoke("no_such_command")`, { err: "no_such_command has no fixture in this test" }],
      [`window.__PENNYVALE__.invoke("get_mic_level")`, { ok: 0 }],
    ];
    for (const [script, expected] of cases) expect(await invoke(main, script), script).toEqual(expected);
    expect(ui.calls_of("start_recording")[0]).toMatchObject({ window: "main", args: { config: { fps: 30 } }, body: null });
  });

  it("keeps raw bodies and their headers byte for byte", async () => {
    const camera = await ui.open("camera", "mode=camera");
    ui.fixture("append_camera_recording_chunk", (call) => call.body?.length ?? -1);
    const reply = await invoke(
      camera,
      `window.__PENNYVALE__.invoke("append_camera_recording_chunk", {}, { body: new Uint8Array([0, 255, 7]).buffer, headers: { "x-vireoscope-output-dir": "/r/p" } })`,
    );
    expect(reply).toEqual({ ok: 3 });
    const call = ui.calls_of("append_camera_recording_chunk")[0];
    expect([...call.body!]).toEqual([0, 255, 7]);
    expect(call.headers["x-vireoscope-output-dir"]).toBe("/r/p");
    expect(call.window).toBe("camera");
  });

  it("relays page-emitted and pushed events to every page, and records window operations", async () => {
    const main = await ui.open("main");
    const settings = await ui.open("settings", "mode=settings");
    const hear = `window.__heard = []; window.__PENNYVALE__.listen("settings-changed", (e) => window.__heard.push(e.payload));
                  window.__PENNYVALE__.listen("camera-closed", (e) => window.__heard.push(e.event))`;
    await main.evaluate(hear);
    await settings.evaluate(hear);
    await settings.evaluate(`window.__PENNYVALE__.emit("settings-changed", { theme: "dark" })`);
    await ui.emit("camera-closed");
    for (const page of [main, settings]) {
      await ui.until(async () => (await page.evaluate("window.__heard.length")) === 2, "both events");
      expect(await page.evaluate("window.__heard")).toEqual([{ theme: "dark" }, "camera-closed"]);
    }
    expect(ui.events.map((e) => [e.from, e.event])).toEqual([["settings", "settings-changed"], [null, "camera-closed"]]);

    await settings.evaluate(`window.__PENNYVALE__.currentWindow.setSize(520, 720)`);
    expect(await settings.evaluate(`window.__PENNYVALE__.currentWindow.isVisible()`)).toBe(true);
    // The page also titles its window in the interface's language, at a moment of its own as it starts.
    expect(ui.ops_of("settings").filter((op) => op.op !== "set_title").map((op) => [op.op, op.args])).toEqual([
      ["set_size", { width: 520, height: 720 }],
      ["is_visible", {}],
    ]);
  });
});
