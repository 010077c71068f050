// The recording road's pages in chromium against the stub: the toolbar with fake devices, the permission
// gate's shapes, and the recording control bar, which paints without the screens' scripts.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { fail, launch_chromium, start_pages, type Answer, type Pages } from "../harness/pages";

let browser: Browser;
beforeAll(async () => {
  browser = await launch_chromium();
});
afterAll(async () => {
  await browser.close();
});

const display = { id: 1, name: "Screen 1", width: 1920, height: 1080, scale_factor: 1, x: 0, y: 0, is_main: true };
const idle = { is_recording: false, is_paused: false, elapsed_ms: 0, screen_width: 1920, screen_height: 1080, output_dir: null };
const recording = { ...idle, is_recording: true, elapsed_ms: 5000, output_dir: "/rec/take" };

// What the main window asks of the back end before anything is clicked.
const main_fixtures = (more: Record<string, Answer> = {}): Record<string, Answer> => ({
  get_recording_status: idle,
  get_permission_status: { screen_recording: true, accessibility: true },
  get_displays: [display],
  get_mic_device_name: "Default Microphone",
  get_mic_level: 0,
  start_mic_monitor: null,
  stop_mic_monitor: null,
  check_for_update: { available: false },
  get_recovery_project: null,
  list_recent_projects: [],
  js_log: null,
  ...more,
});

// The webview's device list, as the page reads it.
const devices = (list: { kind: string; label: string }[]) => `
  Object.defineProperty(navigator, "mediaDevices", { configurable: true, value: {
    enumerateDevices: () => Promise.resolve(${JSON.stringify(list)}.map((d, i) => ({ deviceId: "d" + i, groupId: "g", ...d }))),
    addEventListener() {}, removeEventListener() {},
  } });`;

async function with_pages(fixtures: Record<string, Answer>, body: (ui: Pages) => Promise<void>,
  viewport?: { width: number; height: number }): Promise<void> {
  const ui = await start_pages({ browser, fixtures, viewport });
  try {
    await body(ui);
    expect(ui.page_errors).toEqual([]);
  } finally {
    await ui.stop();
  }
}

describe("toolbar", () => {
  it("with a camera and a microphone: the microphone named whole, a longer camera name cut at a word, the level bar at its 6 % floor", async () => {
    await with_pages(main_fixtures({ open_camera_window: null }), async (ui) => {
      const main = await ui.open("main", "", {
        init: devices([{ kind: "videoinput", label: "Integrated Camera 1280x72" }, { kind: "audioinput", label: "Headset" }]),
      });
      await main.getByRole("button", { name: /Microphone/ }).click();
      await ui.until(async () => (await main.locator("[data-testid=mic-level]").count()) === 1, "the level bar");
      await ui.until(async () => (await main.locator("[data-testid=mic-level]").evaluate((e) => (e as HTMLElement).style.width)) === "6%", "6 %");
      // The back end names the microphone ("Default Microphone", 18 characters): shown whole.
      expect(await main.getByRole("button", { name: "Default Microphone" }).count()).toBe(1);
      expect(ui.calls_of("start_mic_monitor")).toHaveLength(1);

      await main.getByRole("button", { name: /^Camera$/ }).click();
      await ui.until(async () => (await main.getByRole("button", { name: "Integrated Camera…" }).count()) === 1, "the camera's cut name");
      expect(ui.calls_of("open_camera_window")).toHaveLength(1);
    });
  });

  it("without a camera: the camera toggle reads No camera and cannot be pressed", async () => {
    await with_pages(main_fixtures(), async (ui) => {
      const main = await ui.open("main", "", { init: devices([{ kind: "audioinput", label: "Headset" }]) });
      const camera = main.getByRole("button", { name: "No camera" });
      await camera.waitFor();
      expect(await camera.isDisabled()).toBe(true);
      expect(await camera.getAttribute("title")).toBe("No camera detected");
    });
  });
});

describe("permission gate", () => {
  it("shows at 760 x 600 while the display probe fails, and Continue brings back the 960 x 120 toolbar", async () => {
    await with_pages(main_fixtures({ get_displays: fail("no screen access") }), async (ui) => {
      const main = await ui.open("main", "", { init: devices([]) });
      await main.getByText("Welcome to Pennyvale").waitFor();
      await ui.until(() => ui.ops_of("main").some((op) => op.op === "set_size"), "the gate's size");
      expect(ui.ops_of("main").find((op) => op.op === "set_size")?.args).toEqual({ width: 760, height: 600 });
      expect(await main.getByRole("button", { name: "Continue to Pennyvale" }).count()).toBe(0);

      // Access granted meanwhile: the next focus probes again.
      ui.fixture("get_displays", [display]);
      await main.evaluate(() => window.dispatchEvent(new Event("focus")));
      await main.getByRole("button", { name: "Continue to Pennyvale" }).click();
      await main.locator("[data-screen=main] button[data-source=display]").waitFor();
      // The toolbar shows first; the resize it asks for reaches the window a moment later.
      const last_size = () => ui.ops_of("main").filter((op) => op.op === "set_size").map((op) => op.args).at(-1);
      await ui.until(() => (last_size() as { width?: number } | undefined)?.width === 960, "the toolbar's size");
      expect(last_size()).toEqual({ width: 960, height: 120 });
    });
  });
});

describe("recording control bar", () => {
  const bar_fixtures = (more: Record<string, Answer> = {}) => ({
    get_recording_status: recording,
    get_recording_storage_status: { available_bytes: 1e12, minimum_bytes: 2e9, sufficient: true },
    is_camera_window_open: false,
    close_camera_window: null,
    set_editor_mode: null,
    close_recording_control_window: null,
    js_log: null,
    ...more,
  });
  // Every script but the entry's: the bar must not need the screens' chunks.
  const screens_scripts = /\/assets\/(?!index\.)[^/]+\.js$/;

  it("fits its small window whole: the pill, both buttons and the time inside 208 x 60", async () => {
    await with_pages(bar_fixtures(), async (ui) => {
      const bar = await ui.open("recording_control", "mode=recording-control");
      await ui.until(async () => (await bar.getByText("00:05").count()) === 1, "the elapsed time");
      const boxes = await bar.evaluate(() => [".liquid-glass", "button[aria-label='Pause recording']",
        "button[aria-label='Stop recording']", "[data-testid=recording-time]"].map((selector) => {
        const r = document.querySelector(selector)!.getBoundingClientRect();
        return { selector, left: r.left, top: r.top, right: r.right, bottom: r.bottom };
      }));
      for (const box of boxes) {
        expect(box.left >= 0 && box.top >= 0 && box.right <= 208 && box.bottom <= 60, JSON.stringify(box)).toBe(true);
      }
    }, { width: 208, height: 60 });
  });

  it("paints and stops without the screens' scripts", async () => {
    await with_pages(bar_fixtures({ stop_recording: {} }), async (ui) => {
      const bar = await ui.open("recording_control", "mode=recording-control", { block: screens_scripts });
      await bar.getByRole("button", { name: "Stop recording" }).waitFor();
      await ui.until(async () => (await bar.getByText("00:05").count()) === 1, "the elapsed time");
      await bar.getByRole("button", { name: "Stop recording" }).click();
      await ui.until(() => ui.calls_of("close_recording_control_window").length === 1, "the controls closed");
      expect(ui.calls.map((c) => c.command).filter((c) => ["stop_recording", "close_camera_window", "set_editor_mode",
        "close_recording_control_window"].includes(c))).toEqual(["stop_recording", "close_camera_window", "set_editor_mode",
        "close_recording_control_window"]);
      const loaded = await bar.evaluate(() => performance.getEntriesByType("resource").map((e) => e.name).filter((n) => n.endsWith(".js")));
      expect(loaded.every((name) => /\/assets\/index\.js$/.test(name))).toBe(true);
    });
  });

  it.each([
    ["a failed stop", { stop_recording: fail("disk gone") }, "Unable to finish recording: disk gone", false],
    ["a preview that cannot open", { stop_recording: {}, set_editor_mode: fail("Main window not found") },
      "The recording was saved, but the preview could not be opened: Main window not found", true],
  ])("alerts on %s", async (_, more, text, closes) => {
    await with_pages(bar_fixtures(more as Record<string, Answer>), async (ui) => {
      const bar = await ui.open("recording_control", "mode=recording-control");
      const alerts: string[] = [];
      bar.on("dialog", (dialog) => {
        alerts.push(dialog.message());
        void dialog.accept();
      });
      await bar.getByRole("button", { name: "Stop recording" }).click();
      await ui.until(() => alerts.length === 1, "the alert");
      expect(alerts).toEqual([text]);
      if (closes) await ui.until(() => ui.calls_of("close_recording_control_window").length === 1, "the controls closed after the alert");
      else expect(ui.events.map((e) => e.event)).toContain("recording-finalization-failed");
    });
  });
});
