import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { recordingConfig, startRecordingFlow, type StartChoice, type StartState } from "./start_flow";
import { displayInfo, windowInfo } from "../../test_support/records";
import { DEFAULT_UI_SETTINGS } from "../../settings/ui_settings";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../../test_support/fake_bridge";
import { relay } from "../../startup/console_relay";

const display = (id: number) => displayInfo(id);
const window7 = windowInfo(7);

let fake: FakeBridge;
let shown: string[];
let cueClosed: number;
let camera: { ready: boolean; error: string | null };

function state(fields: Partial<StartState> = {}): StartState {
  return {
    sourceType: "display",
    displays: [display(1), display(2)],
    selectedDisplay: null,
    selectedWindow: null,
    micEnabled: true,
    audioEnabled: false,
    uiSettings: { ...DEFAULT_UI_SETTINGS, showCursor: true },
    cameraEnabled: false,
    camera: () => camera,
    ...fields,
  };
}

async function start(s: StartState, choice: StartChoice = {}): Promise<boolean> {
  const done = startRecordingFlow(s, choice, {
    playStartCue: async () => {},
    closePrimedAudio: () => void cueClosed++,
    showFeedback: (text) => void shown.push(text),
    startFailedText: (error) => `Unable to start recording: ${error}`,
  });
  await vi.advanceTimersByTimeAsync(9000);
  return done;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  fake = installFakeBridge();
  shown = [];
  cueClosed = 0;
  camera = { ready: false, error: null };
  fake.answer("create_recording_project", () => ({ path: "/rec/new", available_bytes: 1, minimum_bytes: 1 }));
  fake.answer("start_recording", () => ({}));
  fake.answer("close_recording_control_window", () => null);
  fake.answer("delete_recording", () => null);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  removeFakeBridge();
});

const commands = () => fake.invokes.map((call) => call.command);
const fields_of_start = () => fake.callsOf("start_recording")[0];

describe("start flow", () => {
  it("creates the project, then starts with its folder", async () => {
    expect(await start(state(), { display: display(2) })).toBe(true);
    expect(commands()).toEqual(["create_recording_project", "start_recording"]);
    expect(fake.callsOf("start_recording")).toEqual([
      {
        config: {
          output_dir: "/rec/new",
          frame_rate: 30,
          show_cursor: true,
          hide_desktop_icons: false,
          mic_enabled: true,
          audio_enabled: false,
          target: { type: "display", display_id: 2 },
          display_id: 2,
        },
      },
    ]);
    expect(shown).toEqual([]);
  });

  it.each([
    [
      "create_recording_project fails: nothing is started or deleted",
      () => fake.answer("create_recording_project", () => Promise.reject("disk gone")),
      ["create_recording_project", "close_recording_control_window"],
      "Unable to start recording: disk gone",
    ],
    [
      "start_recording fails: the new folder is deleted and the control window closed",
      () => fake.answer("start_recording", () => Promise.reject("No display")),
      ["create_recording_project", "start_recording", "close_recording_control_window", "delete_recording"],
      "Unable to start recording: No display",
    ],
  ])("%s", async (_, arrange, expected, feedback) => {
    arrange();
    expect(await start(state())).toBe(false);
    expect(commands()).toEqual(expected);
    expect(shown).toEqual([feedback]);
    expect(cueClosed).toBe(1);
    if (expected.includes("delete_recording")) expect(fake.callsOf("delete_recording")).toEqual([{ path: "/rec/new" }]);
  });

  it("plays the cue after the project is made and before the start, and logs each step", async () => {
    const order: string[] = [];
    fake.answer("create_recording_project", () => (order.push("create"), { path: "/rec/new", available_bytes: 1, minimum_bytes: 1 }));
    fake.answer("start_recording", () => (order.push("start"), {}));
    const done = startRecordingFlow(
      state({ audioEnabled: true }),
      { display: display(1) },
      {
        playStartCue: async () => void order.push("cue"),
        closePrimedAudio: () => void order.push("closed"),
        showFeedback: (text) => void shown.push(text),
        startFailedText: (error) => error,
      },
    );
    await vi.advanceTimersByTimeAsync(100);
    expect(await done).toBe(true);
    expect(order).toEqual(["create", "cue", "start"]);
    const lines = vi.mocked(console.log).mock.calls.map((call) => String(call[0]));
    expect(lines).toEqual([
      "[PERF_UI] start-clicked",
      "[Recording] start requested; preparing persistent project",
      "[PERF_UI] project-ready",
      "[PERF_UI] start-cue-completed",
      "[Recording] invoking native start_recording",
      "[Recording] native start_recording accepted",
    ]);
    expect(vi.mocked(console.log).mock.calls[4][1]).toEqual({ outputDir: "/rec/new", audioEnabled: true, frameRate: 30, target: "display" });
  });

  // An overlay's window closes during start_recording: what it logged before must have reached the log.
  it("starts only once the lines relayed before it are answered", async () => {
    let answer: () => void = () => {};
    fake.answer("js_log", () => new Promise<null>((done) => (answer = () => done(null))));
    relay("info", ["[PERF_UI] start-cue-completed"]);
    const done = startRecordingFlow(
      state(),
      { display: display(1) },
      {
        playStartCue: async () => {},
        closePrimedAudio: () => {},
        showFeedback: (text) => void shown.push(text),
        startFailedText: (error) => error,
      },
    );
    await vi.advanceTimersByTimeAsync(100);
    expect(commands()).toEqual(["js_log", "create_recording_project"]);
    answer();
    expect(await done).toBe(true);
    expect(commands()).toEqual(["js_log", "create_recording_project", "start_recording"]);
  });

  it("a failed clean-up of the new folder is logged, and the start still fails as it should", async () => {
    fake.answer("start_recording", () => Promise.reject("No display"));
    fake.answer("delete_recording", () => Promise.reject("busy"));
    expect(await start(state())).toBe(false);
    expect(console.error).toHaveBeenCalledWith("Failed to clean up recording project:", "busy");
    expect(console.error).toHaveBeenCalledWith("Failed to start recording:", "No display");
    expect(shown).toEqual(["Unable to start recording: No display"]);
  });

  it("a camera that never gets ready fails the start after 8 s, before any project", async () => {
    const done = startRecordingFlow(
      state({ cameraEnabled: true }),
      {},
      {
        playStartCue: async () => {},
        closePrimedAudio: () => {},
        showFeedback: (text) => void shown.push(text),
        startFailedText: (error) => error,
      },
    );
    await vi.advanceTimersByTimeAsync(7900);
    expect(shown).toEqual([]);
    await vi.advanceTimersByTimeAsync(200);
    expect(await done).toBe(false);
    expect(shown).toEqual(["Camera is not ready. Check camera permission and try again."]);
    expect(commands()).toEqual(["close_recording_control_window"]);
  });

  it("a camera error during the wait fails the start at once", async () => {
    setTimeout(() => (camera = { ready: false, error: "Permission denied" }), 200);
    expect(await start(state({ cameraEnabled: true }))).toBe(false);
    expect(shown).toEqual(["Unable to start recording: Camera is not ready: Permission denied"]);
  });

  it("a camera that gets ready lets the start go on", async () => {
    setTimeout(() => (camera = { ready: true, error: null }), 300);
    expect(await start(state({ cameraEnabled: true }))).toBe(true);
    expect(commands()).toEqual(["create_recording_project", "start_recording"]);
  });
});

describe("RecordingConfig of each target", () => {
  const settings = { uiSettings: { showCursor: false, hideDesktopIcons: true, autoZoom: true }, micEnabled: false, audioEnabled: true };
  it.each([
    ["a display", display(1), null, null, { target: { type: "display", display_id: 1 }, display_id: 1 }],
    ["a window", display(1), window7, null, { target: { type: "window", window_id: 7 }, display_id: 1 }],
    [
      "an area",
      display(2),
      null,
      { display_id: 2, x: 10, y: 20, width: 400, height: 300 },
      { target: { type: "area", display_id: 2, x: 10, y: 20, width: 400, height: 300 }, display_id: 2 },
    ],
    ["nothing known", null, null, null, {}],
  ])("%s", (_, d, w, area, expected) => {
    expect(recordingConfig("/o", d, w, area, settings)).toEqual({
      output_dir: "/o",
      frame_rate: 30,
      show_cursor: false,
      hide_desktop_icons: true,
      mic_enabled: false,
      audio_enabled: true,
      ...expected,
    });
  });

  it.each([
    ["the selected display", { selectedDisplay: display(2) }, { target: { type: "display", display_id: 2 }, display_id: 2 }],
    ["none selected: the first listed", {}, { target: { type: "display", display_id: 1 }, display_id: 1 }],
    ["no display listed: no target", { displays: [] }, {}],
    ["a selected window while the source is a display: the display", { selectedWindow: window7 }, { target: { type: "display", display_id: 1 }, display_id: 1 }],
  ] as const)("without a choice from the picker, %s", async (_, fields, expected) => {
    await start(state(fields as Partial<StartState>));
    const { target, display_id } = (fields_of_start() as { config: { target?: unknown; display_id?: number } }).config;
    expect({ ...(target ? { target } : {}), ...(display_id ? { display_id } : {}) }).toEqual(expected);
  });

  it("the area's display is found in the list when the picker gives none", async () => {
    await start(state({ sourceType: "area" }), { area: { display_id: 2, x: 0, y: 0, width: 200, height: 200 } });
    expect((fake.callsOf("start_recording")[0] as { config: { display_id: number } }).config.display_id).toBe(2);
  });

  it("a window source without a choice takes the selected window", async () => {
    await start(state({ sourceType: "window", selectedWindow: window7 }));
    expect((fake.callsOf("start_recording")[0] as { config: { target: unknown } }).config.target).toEqual({
      type: "window",
      window_id: 7,
    });
  });
});
