// The transcript's keeping outside the editor's page: what is saved when, and what never is.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { TRANSCRIPT_SAVE_DELAY_MS, useTranscriptDocument } from "./use_transcript_document";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../test_support/fake_bridge";
import type { TranscriptDocument } from "../shell/commands";

const stored = (text: string): TranscriptDocument => ({
  schema_version: 1,
  engine_id: "whisper_cpp",
  model_name: "ggml-small.bin",
  language: "en",
  created_at_ms: 1,
  source_name: "raw_audio.m4a",
  segments: [{ id: "segment-1", start_ms: 0, end_ms: 2500, text }],
});

let fake: FakeBridge;
const saved = () => fake.callsOf("save_project_transcript") as { projectPath: string; document: TranscriptDocument }[];

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  fake = installFakeBridge();
  fake.answer("load_project_transcript", () => stored("hello"));
  fake.answer("save_project_transcript", () => null);
  fake.answer("get_transcription_model_catalog", () => null);
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe("the open project's transcript", () => {
  it("a close right after an edit saves it at once, and only once", async () => {
    const { result } = renderHook(() => useTranscriptDocument("/rec/p1"));
    await waitFor(() => expect(result.current.transcript?.segments[0].text).toBe("hello"));
    act(() => result.current.edit(stored("edited")));
    await act(() => result.current.saveNow());
    expect(saved()).toEqual([{ projectPath: "/rec/p1", document: stored("edited") }]);
    await act(() => new Promise((done) => setTimeout(done, TRANSCRIPT_SAVE_DELAY_MS + 50)));
    expect(saved()).toHaveLength(1);
  });

  it("a transcript that failed to load is told and never saved over at the close", async () => {
    fake.answer("load_project_transcript", () => Promise.reject("transcript.json is damaged"));
    const { result } = renderHook(() => useTranscriptDocument("/rec/p1"));
    await waitFor(() => expect(result.current.error).toBe("transcript.json is damaged"));
    await act(() => result.current.saveNow());
    expect(result.current.transcript).toBeNull();
    expect(saved()).toEqual([]);
  });
});
