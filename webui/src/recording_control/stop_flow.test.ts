import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { controlBarStop } from "./stop_flow";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../test_support/fake_bridge";
import { translate } from "../i18n/lookup";

let fake: FakeBridge;
let alerts: string[];

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  fake = installFakeBridge("recording_control");
  alerts = [];
  for (const command of ["stop_recording", "close_camera_window", "set_editor_mode", "close_recording_control_window"]) {
    fake.answer(command, () => null);
  }
  fake.answer("is_camera_window_open", () => false);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  removeFakeBridge();
});

async function stop(): Promise<boolean> {
  const done = controlBarStop({ t: (key, params) => translate("en", key, params), alert: (message) => void alerts.push(message) });
  await vi.advanceTimersByTimeAsync(7000);
  return done;
}

const commands = () => fake.invokes.map((call) => call.command).filter((c) => c !== "js_log");

describe("control bar stop", () => {
  it("without a camera window: stop, editor, close the controls", async () => {
    expect(await stop()).toBe(true);
    expect(commands()).toEqual(["is_camera_window_open", "stop_recording", "close_camera_window", "set_editor_mode", "close_recording_control_window"]);
    expect(fake.emitted).toEqual([]);
    expect(alerts).toEqual([]);
  });

  it("a failed stop tells the main window and alerts, and goes no further", async () => {
    fake.answer("stop_recording", () => Promise.reject("Not recording"));
    expect(await stop()).toBe(false);
    expect(fake.emitted).toEqual([{ event: "recording-finalization-failed", payload: null }]);
    expect(alerts).toEqual(["Unable to finish recording: Not recording"]);
    expect(commands()).toEqual(["is_camera_window_open", "stop_recording"]);
  });

  it("a camera that never answers: the recording stops, then the timeout is told with 6000", async () => {
    fake.answer("is_camera_window_open", () => true);
    expect(await stop()).toBe(true);
    expect(alerts).toEqual(["Screen recording saved, but camera recording failed: Camera recording did not finish saving within 6000ms"]);
    expect(commands()).toContain("stop_recording");
  });

  it("an editor that cannot open is told, and the controls still close", async () => {
    fake.answer("set_editor_mode", () => Promise.reject("Main window not found"));
    expect(await stop()).toBe(true);
    expect(alerts).toEqual(["The recording was saved, but the preview could not be opened: Main window not found"]);
    expect(commands().at(-1)).toBe("close_recording_control_window");
  });

  it("controls that cannot be closed by the command close their own window", async () => {
    fake.answer("close_recording_control_window", () => Promise.reject("gone"));
    expect(await stop()).toBe(true);
    expect(fake.windowOps.map((op) => op.op)).toEqual(["close"]);
  });
});
