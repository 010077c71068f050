// The transcript tab inside the editor: the Generate flow, the saving of edits and the subtitle style.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { EditorView } from "../editor/EditorView";
import { TRANSCRIPT_SAVE_DELAY_MS } from "./use_transcript_document";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../test_support/fake_bridge";
import { stubMediaPlayback } from "../test_support/media_playback";
import type { ProjectDocument, TranscriptDocument, TranscriptionModelStatus } from "../shell/commands";
import { FeedbackHost } from "../ui/FeedbackHost";
import { UiStrings } from "../i18n/UiStrings";

const project = {
  schema_version: 1,
  id: "p1",
  name: "Demo",
  created_at_ms: 1,
  updated_at_ms: 2,
  duration_seconds: 10,
  is_open: true,
  status: "editing",
  editor_state: null,
} as ProjectDocument;

const transcript: TranscriptDocument = {
  schema_version: 1,
  engine_id: "whisper_cpp",
  model_name: "ggml-small.bin",
  language: "zh",
  created_at_ms: 1,
  source_name: "raw_audio.m4a",
  segments: [
    { id: "segment-1", start_ms: 0, end_ms: 2500, text: "你好" },
    { id: "segment-2", start_ms: 2500, end_ms: 6000, text: "世界" },
  ],
};

const models = (ready: boolean): TranscriptionModelStatus => ({
  selected_model_id: ready ? "small" : null,
  ready,
  models: [{ id: "small", engine_id: "whisper_cpp", name: "Whisper Small", description: "", size_label: "465 MB", recommended: false, downloaded: ready }],
  active_download: null,
});

let fake: FakeBridge;

// The whole editor renders here: a loaded machine needs room for it.
vi.setConfig({ testTimeout: 30000 });
configure({ asyncUtilTimeout: 10000 });

function answerAll(over: Record<string, (args: any) => unknown> = {}) {
  const answers: Record<string, (args: any) => unknown> = {
    load_project_document: () => project,
    load_camera_recording_layout: () => null,
    path_exists: () => false,
    load_project_transcript: () => transcript,
    save_project_transcript: () => null,
    get_transcription_model_catalog: () => models(true),
    open_transcription_settings: () => null,
    get_recording_metadata: () => ({ screen_width: 1920, screen_height: 1080, frame_rate: 30, events: [], frame_events: [] }),
    load_frame_events: () => [],
    load_recording_events: () => [],
    load_zoom_segments: () => [],
    generate_auto_zoom_plan: () => ({ segments: [], cameraPath: [] }),
    save_zoom_segments: () => null,
    save_project_editor_state: () => project,
    set_project_open_state: () => null,
    ...over,
  };
  for (const [name, handler] of Object.entries(answers)) fake.answer(name, handler);
}

async function openTranscriptTab() {
  render(
    <UiStrings>
      <FeedbackHost />
      <EditorView projectPath="/rec/p1" durationSeconds={10} isFinalizing={false} onClose={vi.fn()} onDeleted={vi.fn()} onStartMove={vi.fn()} />
    </UiStrings>,
  );
  await waitFor(() => expect(document.querySelector("[data-project-name]")?.textContent).toBe("Demo"));
  fireEvent.click(document.querySelector('[data-tab="transcript"]')!);
  await screen.findByTestId("transcript-panel");
}

beforeEach(() => {
  fake = installFakeBridge();
  stubMediaPlayback();
});
afterEach(() => {
  vi.useRealTimers();
  cleanup();
  window.localStorage.clear();
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe("the editor's transcript tab", () => {
  it("saves an edit once, 450 ms after the last key, with the new text under its id", async () => {
    answerAll();
    await openTranscriptTab();
    const area = (await screen.findAllByRole("textbox", { name: "Subtitle at 0:02" }))[0] as HTMLTextAreaElement;
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    for (const text of ["世", "世界!", "世界!!"]) {
      fireEvent.change(area, { target: { value: text } });
      await act(() => vi.advanceTimersByTimeAsync(TRANSCRIPT_SAVE_DELAY_MS - 100));
    }
    expect(fake.callsOf("save_project_transcript")).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(99));
    expect(fake.callsOf("save_project_transcript")).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(fake.callsOf("save_project_transcript")).toEqual([
      { projectPath: "/rec/p1", document: { ...transcript, segments: [transcript.segments[0], { ...transcript.segments[1], text: "世界!!" }] } },
    ]);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(fake.callsOf("save_project_transcript")).toHaveLength(1);
  });

  it("shows a failed save in the panel", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    answerAll({ save_project_transcript: () => Promise.reject("disk full") });
    await openTranscriptTab();
    fireEvent.change((await screen.findAllByRole("textbox", { name: "Subtitle at 0:00" }))[0], { target: { value: "x" } });
    await waitFor(() => expect(screen.getByTestId("transcript-error").textContent).toBe("disk full"));
  });

  it("without a ready model opens the model settings and transcribes nothing", async () => {
    answerAll({ load_project_transcript: () => null, get_transcription_model_catalog: () => models(false) });
    await openTranscriptTab();
    expect(screen.getByTestId("transcript-model").textContent).toBe("Choose a multilingual ggml Whisper model first.");
    fireEvent.click(screen.getByTestId("transcribe-button"));
    await waitFor(() => expect(fake.callsOf("open_transcription_settings")).toHaveLength(1));
    expect(fake.callsOf("transcribe_project")).toEqual([]);
    // The model row's own button (the main button reads the same).
    fireEvent.click(screen.getAllByRole("button", { name: "Choose model" })[0]);
    await waitFor(() => expect(fake.callsOf("open_transcription_settings")).toHaveLength(2));
  });

  it("transcribes with progress, lists the result and saves only later edits", async () => {
    let finish: (doc: TranscriptDocument) => void = () => {};
    answerAll({
      load_project_transcript: () => null,
      transcribe_project: () => new Promise<TranscriptDocument>((done) => (finish = done)),
    });
    await openTranscriptTab();
    expect(screen.getByTestId("transcript-model").textContent).toBe("Whisper Small");
    fireEvent.click(screen.getByTestId("transcribe-button"));
    await waitFor(() => expect(fake.callsOf("transcribe_project")).toHaveLength(1));
    expect(fake.callsOf("transcribe_project")[0]).toEqual({ projectPath: "/rec/p1", request: { engineId: "whisper_cpp", language: "en" } });
    await waitFor(() => expect(fake.listenerCount("transcription-progress")).toBe(1));
    act(() => fake.push("transcription-progress", { percent: 41.6 }));
    expect(screen.getByTestId("transcribe-button").textContent).toBe("Transcribing locally… 42%");
    // Pressing again while it runs starts nothing.
    fireEvent.click(screen.getByTestId("transcribe-button"));
    // Leaving the tab and coming back keeps the run's state.
    fireEvent.click(document.querySelector('[data-tab="canvas"]')!);
    fireEvent.click(document.querySelector('[data-tab="transcript"]')!);
    expect((await screen.findByTestId("transcribe-button")).textContent).toBe("Transcribing locally… 42%");
    await act(async () => finish(transcript));
    await screen.findByText("2 timestamped segments · Edits save automatically");
    expect(screen.getByTestId("transcribe-button").textContent).toBe("Regenerate transcript");
    expect(fake.callsOf("transcribe_project")).toHaveLength(1);
    expect(fake.listenerCount("transcription-progress")).toBe(0);
    await new Promise((done) => setTimeout(done, TRANSCRIPT_SAVE_DELAY_MS + 100));
    expect(fake.callsOf("save_project_transcript")).toEqual([]);
    fireEvent.change(screen.getAllByRole("textbox", { name: "Subtitle at 0:00" })[0], { target: { value: "您好" } });
    await waitFor(() => expect(fake.callsOf("save_project_transcript")).toHaveLength(1));
  });

  it("shows a failed run in the error box and a failed check as feedback", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    answerAll({ load_project_transcript: () => null, transcribe_project: () => Promise.reject("Failed to load the Whisper model: bad magic") });
    await openTranscriptTab();
    fireEvent.click(screen.getByTestId("transcribe-button"));
    await waitFor(() => expect(screen.getByTestId("transcript-error").textContent).toBe("Failed to load the Whisper model: bad magic"));
    fake.answer("get_transcription_model_catalog", () => Promise.reject("catalogue unreadable"));
    fireEvent.click(screen.getByTestId("transcribe-button"));
    await screen.findByText("Unable to check transcription models: catalogue unreadable");
  });

  it.each([
    ["an English interface, nothing picked", "en", null, null, "en"],
    ["a simplified Chinese interface, nothing picked", "zh-CN", null, null, "zh"],
    ["a Brazilian Portuguese interface, nothing picked", "pt-BR", null, null, "pt"],
    ["a Chinese interface, English picked now", "zh-CN", null, "en", "en"],
    ["automatic detection picked now", "en", null, "auto", "auto"],
    ["a pick kept from an earlier session", "zh-CN", "ja", null, "ja"],
  ])("sends the spoken language: %s", async (_, locale, stored, picked, sent) => {
    window.localStorage.setItem("vs_locale", locale);
    if (stored) window.localStorage.setItem("vs_transcription_language", stored);
    answerAll({ load_project_transcript: () => null, transcribe_project: () => transcript });
    await openTranscriptTab();
    const list = screen.getByTestId("transcript-language") as HTMLSelectElement;
    if (picked) fireEvent.change(list, { target: { value: picked } });
    expect(list.value).toBe(sent);
    fireEvent.click(screen.getByTestId("transcribe-button"));
    await waitFor(() => expect(fake.callsOf("transcribe_project")).toHaveLength(1));
    expect(fake.callsOf("transcribe_project")[0]).toEqual({ projectPath: "/rec/p1", request: { engineId: "whisper_cpp", language: sent } });
    if (picked) expect(window.localStorage.getItem("vs_transcription_language")).toBe(picked);
  });

  it("stores a style change in the document", async () => {
    answerAll();
    await openTranscriptTab();
    fireEvent.click(screen.getByRole("button", { name: "Boxed" }));
    await waitFor(() => expect(fake.callsOf("save_project_editor_state").length).toBeGreaterThan(0));
    const saved = fake.callsOf("save_project_editor_state").at(-1) as { editorState: { exportState: { subtitles: { preset: string } } } };
    expect(saved.editorState.exportState.subtitles.preset).toBe("boxed");
    expect(screen.getByRole("button", { name: "Boxed" }).getAttribute("aria-pressed")).toBe("true");
  });
});
