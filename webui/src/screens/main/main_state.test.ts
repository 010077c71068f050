import { describe, expect, it } from "vitest";
import { applyRecordingStatus, tickRecordingTimer, type RecordingState } from "./main_state";
import type { RecordingStatus } from "../../shell/commands";

const idle: RecordingState = {
  view: "projects",
  isRecording: false,
  isPaused: false,
  isStopping: false,
  recordingSeconds: 0,
  recordingPath: "",
};

const status = (fields: Partial<RecordingStatus>): RecordingStatus => ({
  is_recording: false,
  is_paused: false,
  elapsed_ms: 0,
  screen_width: 1920,
  screen_height: 1080,
  output_dir: null,
  ...fields,
});

describe("status poll", () => {
  it.each([
    [
      "a recording started elsewhere is caught up on the toolbar",
      idle,
      status({ is_recording: true, elapsed_ms: 12_999, output_dir: "/rec/a" }),
      { view: "toolbar", isRecording: true, recordingSeconds: 12, recordingPath: "/rec/a" },
    ],
    ["a stop under way is not caught up", { ...idle, isStopping: true }, status({ is_recording: true, elapsed_ms: 5000 }), { view: "projects", isRecording: false, recordingSeconds: 5 }],
    [
      "the poll never ends a recording",
      { ...idle, view: "toolbar", isRecording: true, recordingSeconds: 40, recordingPath: "/rec/a" },
      status({ is_recording: false, elapsed_ms: 0 }),
      { isRecording: true, recordingSeconds: 40, recordingPath: "/rec/a" },
    ],
    ["the pause flag follows", { ...idle, view: "toolbar", isRecording: true }, status({ is_recording: true, is_paused: true, elapsed_ms: 3000 }), { isPaused: true, recordingSeconds: 3 }],
    [
      "a reported folder other than the known one replaces it",
      { ...idle, view: "toolbar", isRecording: true, recordingPath: "/rec/old" },
      status({ is_recording: true, elapsed_ms: 1000, output_dir: "/rec/new" }),
      { isRecording: true, recordingPath: "/rec/new" },
    ],
    [
      "the timer is not moved while nothing records",
      { ...idle, recordingSeconds: 7 },
      status({ is_recording: false, elapsed_ms: 99_000 }),
      { isRecording: false, recordingSeconds: 7, view: "projects" },
    ],
    ["no reported folder keeps the path", { ...idle, recordingPath: "/rec/b" }, status({}), { recordingPath: "/rec/b" }],
  ])("%s", (_, before, reported, expected) => {
    expect(applyRecordingStatus(before as RecordingState, reported)).toMatchObject(expected);
  });

  it.each([
    ["recording", { isRecording: true }, 11],
    ["paused", { isRecording: true, isPaused: true }, 10],
    ["stopping", { isRecording: true, isStopping: true }, 10],
    ["not recording", {}, 10],
  ])("the timer ticks while %s: %s", (_, fields, seconds) => {
    expect(tickRecordingTimer({ ...idle, recordingSeconds: 10, ...fields }).recordingSeconds).toBe(seconds);
  });
});
