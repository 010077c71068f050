import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { progressPercent, runTranscriptionFlow, type TranscriptionFlowSteps } from "./transcription_flow";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../test_support/fake_bridge";
import type { TranscriptionModelStatus } from "../shell/commands";

let fake: FakeBridge;
const status = (ready: boolean): TranscriptionModelStatus => ({ selected_model_id: ready ? "small" : null, ready, models: [], active_download: null });
const transcript = { schema_version: 1, engine_id: "whisper_cpp", model_name: "ggml-small.bin", language: "zh", created_at_ms: 1, source_name: "raw.mp4", segments: [] };

function steps(): TranscriptionFlowSteps & { progress: number[]; started: number } {
  const record = { progress: [] as number[], started: 0 };
  return Object.assign(record, {
    projectPath: "/p/project-1",
    language: "en",
    onModelStatus: vi.fn(),
    onCheckFailed: vi.fn(),
    onStart: () => void record.started++,
    onProgress: (p: number) => void record.progress.push(p),
  });
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  fake = installFakeBridge("main");
  fake.answer("open_transcription_settings", () => null);
});
afterEach(() => {
  vi.restoreAllMocks();
  removeFakeBridge();
});

describe("transcription flow", () => {
  it("opens the model settings and stops when no model is ready", async () => {
    fake.answer("get_transcription_model_catalog", () => status(false));
    const s = steps();
    expect(await runTranscriptionFlow(s)).toEqual({ kind: "no-model" });
    expect(fake.callsOf("open_transcription_settings")).toHaveLength(1);
    expect(fake.callsOf("transcribe_project")).toHaveLength(0);
    expect(s.started).toBe(0);
  });

  it("transcribes in the language given, with clamped progress and listens only while it runs", async () => {
    fake.answer("get_transcription_model_catalog", () => status(true));
    const s = steps();
    fake.answer("transcribe_project", async () => {
      await new Promise((r) => setTimeout(r, 0)); // the run reports after the listener is in place
      fake.push("transcription-progress", { percent: -5 });
      fake.push("transcription-progress", { percent: 40 });
      fake.push("transcription-progress", { percent: 250 });
      return transcript;
    });
    const outcome = await runTranscriptionFlow(s);
    expect(outcome).toEqual({ kind: "done", transcript });
    expect(fake.callsOf("transcribe_project")).toEqual([{ projectPath: "/p/project-1", request: { engineId: "whisper_cpp", language: "en" } }]);
    expect(s.started).toBe(1);
    expect(s.progress).toEqual([0, 40, 100, 100]);
    expect(fake.listenerCount("transcription-progress")).toBe(0);
  });

  it("reports a failed run and a failed check", async () => {
    fake.answer("get_transcription_model_catalog", () => status(true));
    fake.answer("transcribe_project", () => Promise.reject("Failed to load the Whisper model: bad magic"));
    expect(await runTranscriptionFlow(steps())).toEqual({ kind: "failed", error: "Failed to load the Whisper model: bad magic" });
    fake.answer("get_transcription_model_catalog", () => Promise.reject("offline"));
    const s = steps();
    expect(await runTranscriptionFlow(s)).toEqual({ kind: "check-failed" });
    expect(s.onCheckFailed).toHaveBeenCalledWith("offline");
  });

  it.each([
    [{ percent: 42 }, 42],
    [{ percent: -5 }, 0],
    [{ percent: 250 }, 100],
    [{ percent: "x" }, 0],
    [17, 17],
    [null, 0],
  ])("progress %o is %d", (payload, percent) => {
    expect(progressPercent(payload)).toBe(percent);
  });
});
