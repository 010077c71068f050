import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TranscriptPanel, type TranscriptPanelProps } from "./TranscriptPanel";
import { activeSegmentAt, segmentClock, withSegmentText } from "./transcript_rules";
import type { TranscriptDocument } from "../shell/commands";

const doc = (segments: TranscriptDocument["segments"]): TranscriptDocument => ({
  schema_version: 1,
  engine_id: "whisper_cpp",
  model_name: "ggml-small.bin",
  language: "zh",
  created_at_ms: 1,
  source_name: "raw_audio.m4a",
  segments,
});

const overlapping = doc([
  { id: "segment-1", start_ms: 0, end_ms: 2000, text: "first" },
  { id: "segment-2", start_ms: 1000, end_ms: 3000, text: "second" },
  { id: "segment-3", start_ms: 3000, end_ms: 5000, text: "   " },
  { id: "segment-4", start_ms: 3000, end_ms: 6000, text: "fourth" },
]);

afterEach(cleanup);

describe("transcript rules", () => {
  it.each([
    [0, "segment-1"],
    [1.5, "segment-1"], // overlap: the earlier one in the list
    [2, "segment-2"], // the end belongs to the next
    [3.5, "segment-4"], // a blank segment is never shown
    [-4, "segment-1"],
    [6, null],
    [Number.NaN, null],
    [Number.POSITIVE_INFINITY, null],
  ])("at %s s shows %s", (time, id) => {
    expect(activeSegmentAt(overlapping, time)?.id ?? null).toBe(id);
  });

  it("has nothing to show without a transcript", () => {
    expect(activeSegmentAt(null, 1)).toBeNull();
  });

  it.each([
    [0, "0:00"],
    [9_999, "0:09"],
    [75_900, "1:15"],
    [3_600_000, "60:00"],
  ])("%d ms reads %s", (ms, text) => {
    expect(segmentClock(ms)).toBe(text);
  });

  it("edits one segment by its id", () => {
    const edited = withSegmentText(overlapping, "segment-2", "changed");
    expect(edited.segments.map((s) => s.text)).toEqual(["first", "changed", "   ", "fourth"]);
    expect(overlapping.segments[1].text).toBe("second");
  });
});

function renderPanel(over: Partial<TranscriptPanelProps> = {}) {
  const props: TranscriptPanelProps = {
    transcript: overlapping,
    status: "ready",
    progress: 0,
    error: null,
    modelReady: true,
    modelName: "Whisper Small",
    onManageModels: vi.fn(),
    language: "auto",
    onLanguage: vi.fn(),
    onTranscribe: vi.fn(),
    currentTime: 1.5,
    onSeek: vi.fn(),
    onTranscriptChange: vi.fn(),
    ...over,
  };
  render(<TranscriptPanel {...props} />);
  return props;
}

describe("transcript panel", () => {
  it("lists the segments, highlights the one under the playhead, seeks and hands edits over", () => {
    const props = renderPanel();
    expect(screen.getByTestId("segment-segment-1").getAttribute("data-active")).toBe("true");
    expect(screen.getByTestId("segment-segment-2").getAttribute("data-active")).toBe("false");
    fireEvent.click(screen.getByRole("button", { name: "0:01" }));
    expect(props.onSeek).toHaveBeenLastCalledWith(1);
    const area = screen.getAllByRole("textbox", { name: "Subtitle at 0:03" })[1];
    fireEvent.focus(area);
    expect(props.onSeek).toHaveBeenLastCalledWith(3);
    fireEvent.change(area, { target: { value: "4th" } });
    expect(props.onTranscriptChange).toHaveBeenCalledWith(withSegmentText(overlapping, "segment-4", "4th"));
    expect(screen.getByText(/4 timestamped segments/)).toBeTruthy();
    expect(screen.getByTestId("transcribe-button").textContent).toBe("Regenerate transcript");
  });

  it.each([
    [{ status: "loading", progress: 41.6 }, "Transcribing locally… 42%", true],
    [{ status: "loading", progress: 250 }, "Transcribing locally… 100%", true],
    [{ transcript: null }, "Generate transcript", false],
    [{ transcript: null, modelReady: false, modelName: null }, "Choose model", false],
  ] as const)("the main button with %o reads %s", (over, label, disabled) => {
    renderPanel(over as Partial<TranscriptPanelProps>);
    const button = screen.getByTestId("transcribe-button") as HTMLButtonElement;
    expect(button.textContent).toBe(label);
    expect(button.disabled).toBe(disabled);
  });

  it("shows the error box and the missing model", () => {
    renderPanel({ transcript: null, error: "TRANSCRIPTION_MODEL_REQUIRED", modelReady: false, modelName: null });
    expect(screen.getByRole("alert").textContent).toContain("Transcription failed");
    expect(screen.getByTestId("transcript-error").textContent).toBe("TRANSCRIPTION_MODEL_REQUIRED");
    expect(screen.getByTestId("transcript-model").textContent).toBe("Choose a multilingual ggml Whisper model first.");
    expect(screen.queryByText("No transcript yet")).toBeNull();
  });
});
