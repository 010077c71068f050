import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { EditorView } from "./EditorView";
import { EditorTimeline, zoomStatusText, type EditorTimelineProps } from "./EditorTimeline";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../test_support/fake_bridge";
import { stubMediaPlayback } from "../test_support/media_playback";
import type { ProjectDocument, ProjectFilesReport, RecordingMetadata, ZoomSegment } from "../shell/commands";
import { timelineTicks } from "./time_text";
import { SEEK_NUDGE_S, STALL_STEP_S } from "../preview/stall_watch";

const project: ProjectDocument = {
  schema_version: 1,
  id: "p1",
  name: "Demo",
  created_at_ms: 1,
  updated_at_ms: 2,
  duration_seconds: 10,
  is_open: true,
  status: "editing",
  editor_state: { exportState: { trim: { startMs: 0, endMs: 8000 } }, volume: 4 },
};

const metadata = { screen_width: 1920, screen_height: 1080, frame_rate: 30, events: [], frame_events: [] } as unknown as RecordingMetadata;
const auto: ZoomSegment = { id: "auto-click-1", start: 1, end: 3, x: 0.4, y: 0.4, zoomLevel: 2, source: "click", edited: false };

// The back end's answer for a whole project: its files' paths, and the camera's recording or null.
function filesReport(folder: string, cameraVideoPath: string | null): ProjectFilesReport {
  return {
    video: { file: "raw.mp4", path: `${folder}/raw.mp4`, state: "ok" },
    events: { file: "events.db", path: `${folder}/events.db`, state: "ok" },
    camera_video_path: cameraVideoPath,
  };
}

function answerAll(fake: FakeBridge, overrides: Record<string, (args: any) => unknown> = {}) {
  const answers: Record<string, (args: any) => unknown> = {
    load_project_document: () => project,
    load_camera_recording_layout: () => null,
    path_exists: ({ path }) => path.endsWith("/raw.mp4"),
    load_project_transcript: () => null,
    get_transcription_model_catalog: () => ({ selected_model_id: null, ready: false, models: [], active_download: null }),
    get_recording_metadata: () => metadata,
    load_frame_events: () => [],
    load_recording_events: () => [],
    load_zoom_segments: () => [auto],
    generate_auto_zoom_plan: ({ segments }) => ({ segments: segments ?? [auto], cameraPath: [] }),
    save_zoom_segments: () => null,
    save_project_editor_state: () => project,
    set_project_open_state: () => null,
    delete_recording: () => null,
    project_audio_levels: () => [0, 0.5, 1, 0.25],
    check_project_files: () => filesReport("/rec/p1", null),
    ...overrides,
  };
  for (const [name, handler] of Object.entries(answers)) fake.answer(name, handler);
}

describe("EditorView", () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge();
    stubMediaPlayback();
  });
  afterEach(() => {
    cleanup();
    removeFakeBridge();
    vi.restoreAllMocks();
  });

  // A manual zoom added by a click on the picture (400 x 200 on the page) at 3/4 of its width, at 5 s.
  async function zoomAt5s() {
    const frame = document.querySelector("[data-preview-frame]") as HTMLElement;
    frame.getBoundingClientRect = () => ({ left: 0, top: 0, width: 400, height: 200, right: 400, bottom: 200, x: 0, y: 0, toJSON: () => ({}) });
    const video = document.querySelector("video") as HTMLVideoElement;
    Object.defineProperty(video, "currentTime", { value: 5, configurable: true, writable: true });
    fireEvent.pointerDown(frame, { button: 0, clientX: 300, clientY: 100 });
    await waitFor(() => expect(document.querySelector('[data-zoom="manual-5000"]')).toBeTruthy());
    return { frame, video };
  }

  // Paused, then a cut at 4 s with Ctrl+B: the playhead put there on the track (the keyboard jumps 5 s).
  async function pauseAndCutAt4s() {
    act(() => {
      fireEvent.click(screen.getByLabelText("Pause"));
    });
    const track = document.querySelector("[data-clip-track]") as HTMLElement;
    track.getBoundingClientRect = () => ({ left: 0, width: 1000, top: 0, height: 50, right: 1000, bottom: 50, x: 0, y: 0, toJSON: () => ({}) });
    fireEvent.pointerDown(track, { button: 0, clientX: 400 });
    fireEvent.pointerUp(window);
    fireEvent.keyDown(window, { key: "b", ctrlKey: true });
    await waitFor(() => expect(document.querySelectorAll("[data-piece]")).toHaveLength(2));
  }

  function open(onClose = vi.fn(), onDeleted = vi.fn()) {
    render(<EditorView projectPath="/rec/p1" durationSeconds={10} isFinalizing={false} onClose={onClose} onDeleted={onDeleted} onStartMove={vi.fn()} />);
    return { onClose, onDeleted };
  }

  it("opens with the project's name, its output line and Saved, and keeps the stored trim end", async () => {
    answerAll(fake);
    open();
    await waitFor(() => expect(document.querySelector("[data-project-name]")?.textContent).toBe("Demo"));
    await waitFor(() => expect(document.querySelector("[data-title-line]")?.textContent).toBe("1920×1080 · 30 FPS · 0:10 · Saved"));
    await waitFor(() => expect(document.querySelector("[data-zoom]")).toBeTruthy());
    expect(document.querySelector("[data-trim-label]")?.textContent).toBe("Clip · 0:08 · 1×");
    // The timeline draws the recording's own sound level.
    await waitFor(() => expect(document.querySelectorAll("[data-waveform] [data-level]")).toHaveLength(4));
    expect(fake.callsOf("project_audio_levels")).toEqual([{ projectPath: "/rec/p1" }]);
  });

  it("cuts with Ctrl+B, saves on close with the cut, and marks the project closed", async () => {
    answerAll(fake);
    const { onClose } = open();
    await waitFor(() => expect(document.querySelector("[data-project-name]")?.textContent).toBe("Demo"));
    await pauseAndCutAt4s();
    fireEvent.click(screen.getByLabelText("Close project"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    const saved = fake.callsOf("save_project_editor_state").at(-1) as { editorState: { exportState: { timeline: { cutsMs: number[] } } } };
    expect(saved.editorState.exportState.timeline.cutsMs).toEqual([4000]);
    expect(fake.callsOf("set_project_open_state")).toEqual([{ projectPath: "/rec/p1", isOpen: false }]);
  });

  it.each([
    [
      "a video of random bytes",
      { file: "raw.mp4", state: "unreadable", reason: "Invalid data found when processing input" },
      "ok",
      "raw.mp4 cannot be read. There is no picture or sound to play or export; the cursor and click data are kept.",
    ],
    ["a missing video", { file: "raw.mp4", state: "missing" }, "ok", "raw.mp4 is missing. There is no picture or sound to play or export; the cursor and click data are kept."],
    [
      "an event store of random bytes",
      { file: "raw.mp4", state: "ok" },
      "unreadable",
      "events.db cannot be read. The video plays and exports, but without the recorded cursor, click effects or automatic zooms.",
    ],
    [
      "a missing event store",
      { file: "raw.mp4", state: "ok" },
      "missing",
      "events.db is missing. The video plays and exports, but without the recorded cursor, click effects or automatic zooms.",
    ],
  ])("opens a project with %s and says on the page which file is broken and what still works", async (_name, video, events, text) => {
    answerAll(fake, { check_project_files: () => ({ video, events: { file: "events.db", state: events } }) });
    open();
    await waitFor(() => expect(document.querySelector("[data-damaged-files]")).toBeTruthy());
    const shown = Array.from(document.querySelectorAll("[data-broken-file]"));
    expect(shown.map((line) => line.textContent)).toEqual([text]);
    expect(screen.getByRole("alert").textContent).toBe(text);
    expect(fake.callsOf("check_project_files")).toEqual([{ projectPath: "/rec/p1" }]);
  });

  it("shows no file message for a whole project, and both when both files are broken", async () => {
    answerAll(fake);
    open();
    await waitFor(() => expect(fake.callsOf("check_project_files")).toHaveLength(1));
    await waitFor(() => expect(document.querySelector("[data-project-name]")?.textContent).toBe("Demo"));
    expect(document.querySelector("[data-damaged-files]")).toBeNull();
    cleanup();
    answerAll(fake, {
      check_project_files: () => ({ video: { file: "raw.mp4", state: "missing" }, events: { file: "events.db", state: "unreadable", reason: "file is not a database" } }),
    });
    open();
    await waitFor(() => expect(document.querySelectorAll("[data-broken-file]")).toHaveLength(2));
    expect(Array.from(document.querySelectorAll("[data-broken-file]")).map((line) => line.getAttribute("data-broken-file"))).toEqual(["raw.mp4", "events.db"]);
  });

  // The recordings folder reached through another name: the page opens what the back end names, never a path
  // it put together from the project's own.
  it.each([
    ["no camera", null, ["canvas", "cursor", "transcript", "export"]],
    ["a WebM camera", "/mnt/videos/p1/raw_camera.webm", ["canvas", "cursor", "camera", "transcript", "export"]],
  ])("plays, crops and exports the files the back end names, with %s", async (_name, camera, tabs) => {
    answerAll(fake, { check_project_files: () => filesReport("/mnt/videos/p1", camera), render_export_studio_video_cmd: () => new Promise(() => {}) });
    open();
    await waitFor(() => expect(document.querySelector("video")?.getAttribute("src")).toBe("asset://localhost/mnt/videos/p1/raw.mp4?v=1"));
    await waitFor(() => expect(Array.from(document.querySelectorAll("[data-tab]")).map((b) => b.getAttribute("data-tab"))).toEqual(tabs));
    expect(fake.callsOf("path_exists")).toEqual([{ path: "/mnt/videos/p1/raw.mp4" }]);

    fake.answer("open_crop_window", () => null);
    fireEvent.click(document.querySelector("[data-crop-button]")!);
    expect(JSON.parse(localStorage.getItem("vs_crop_session")!)).toMatchObject({ recordingPath: "/rec/p1", videoPath: "/mnt/videos/p1/raw.mp4" });
    localStorage.clear();

    // The export carries the wallpaper itself, read from the page's assets.
    vi.spyOn(globalThis, "fetch").mockResolvedValue(new Response(new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a]), { headers: { "content-type": "image/png" } }));
    fireEvent.click(document.querySelector("[data-export-button]")!);
    await waitFor(() => expect((screen.getByLabelText("Export folder") as HTMLInputElement).value).toBe("/home/user/Videos"));
    fireEvent.click(document.querySelector("[data-export-start]")!);
    await waitFor(() => expect(fake.callsOf("render_export_studio_video_cmd")).toHaveLength(1));
    const { request } = fake.callsOf("render_export_studio_video_cmd")[0] as { request: { input_video: string; metadata_path: string } };
    expect([request.input_video, request.metadata_path]).toEqual(["/mnt/videos/p1/raw.mp4", "/rec/p1"]);
  });

  it("never saves an opening whose document failed to load, not even on close", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    answerAll(fake, { load_project_document: () => Promise.reject("expected value at line 1 column 1") });
    const { onClose } = open();
    await waitFor(() => expect(document.querySelector("[data-title-line]")?.textContent).toMatch(/Save failed$/));
    fireEvent.keyDown(window, { key: "b", ctrlKey: true });
    await new Promise((done) => setTimeout(done, 700));
    fireEvent.click(screen.getByLabelText("Close project"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(fake.callsOf("save_project_editor_state")).toEqual([]);
  });

  it("deletes after the confirmation: videos released first, then the folder", async () => {
    answerAll(fake);
    const { onDeleted } = open();
    await waitFor(() => expect(document.querySelector("[data-project-name]")?.textContent).toBe("Demo"));
    await waitFor(() => expect(document.querySelector("video")?.getAttribute("src")).toBe("asset://localhost/rec/p1/raw.mp4?v=1"));
    fireEvent.click(screen.getByLabelText("Delete Project"));
    expect(screen.getByRole("dialog").textContent).toContain("This draft will be deleted. Continue?");
    fireEvent.click(document.querySelector("[data-confirm-delete]")!);
    await waitFor(() => expect(onDeleted).toHaveBeenCalled());
    expect(document.querySelector("video")?.getAttribute("src")).toBeNull();
    expect(fake.callsOf("delete_recording")).toEqual([{ path: "/rec/p1" }]);
  });

  it("adds a manual zoom where the picture is clicked, selected, and saves it", async () => {
    answerAll(fake);
    open();
    await waitFor(() => expect(document.querySelector("[data-zoom]")).toBeTruthy());
    const frame = document.querySelector("[data-preview-frame]") as HTMLElement;
    frame.getBoundingClientRect = () => ({ left: 0, top: 0, width: 400, height: 200, right: 400, bottom: 200, x: 0, y: 0, toJSON: () => ({}) });
    const video = document.querySelector("video") as HTMLVideoElement;
    Object.defineProperty(video, "currentTime", { value: 5, configurable: true });
    fireEvent.pointerDown(frame, { button: 0, clientX: 300, clientY: 100 });
    await waitFor(() => expect(document.querySelector('[data-zoom="manual-5000"]')).toBeTruthy());
    expect(document.querySelector('[data-zoom="manual-5000"]')?.hasAttribute("data-selected")).toBe(true);
    await waitFor(() => expect(fake.callsOf("save_zoom_segments").length).toBeGreaterThan(0), { timeout: 2000 });
    const saved = fake.callsOf("save_zoom_segments").at(-1) as { segments: ZoomSegment[] };
    expect(saved.segments.find((s) => s.id === "manual-5000")).toEqual({ id: "manual-5000", start: 5, end: 7.4, x: 0.75, y: 0.5, zoomLevel: 2, source: "manual", edited: true });
  });

  it("a right click on the picture takes away the zoom at that time, as the hint under it says", async () => {
    answerAll(fake);
    open();
    await waitFor(() => expect(document.querySelector("[data-zoom]")).toBeTruthy());
    expect(document.querySelector("[data-zoom-hint]")?.textContent).toBe("Left click: zoom in · Right click: zoom out");
    const { frame, video } = await zoomAt5s();
    fireEvent.pointerDown(frame, { button: 2, clientX: 300, clientY: 100 });
    await waitFor(() => expect(document.querySelector('[data-zoom="manual-5000"]')).toBeNull());
    // Away from any zoom a right click changes nothing.
    const before = document.querySelectorAll("[data-zoom]").length;
    Object.defineProperty(video, "currentTime", { value: 9.9, configurable: true, writable: true });
    fireEvent.pointerDown(frame, { button: 2, clientX: 300, clientY: 100 });
    expect(document.querySelectorAll("[data-zoom]").length).toBe(before);
  });

  it("undoes and redoes zoom edits in order with the document's edits", async () => {
    answerAll(fake);
    open();
    await waitFor(() => expect(document.querySelector("[data-zoom]")).toBeTruthy());
    await pauseAndCutAt4s();
    await zoomAt5s();
    const zoomed = () => document.querySelector('[data-zoom="manual-5000"]') !== null;
    const pieces = () => document.querySelectorAll("[data-piece]").length;
    const steps: [string, () => void, boolean, number][] = [
      ["undo: the zoom goes, the cut stays", () => fireEvent.click(screen.getByText("Undo")), false, 2],
      ["undo: the cut goes", () => fireEvent.keyDown(window, { key: "z", ctrlKey: true }), false, 1],
      ["redo: the cut again", () => fireEvent.keyDown(window, { key: "z", ctrlKey: true, shiftKey: true }), false, 2],
      ["redo: the zoom again", () => fireEvent.click(screen.getByText("Redo")), true, 2],
    ];
    for (const [what, act_, zoom, count] of steps) {
      act_();
      await waitFor(() => expect([zoomed(), pieces()], what).toEqual([zoom, count]));
    }
    // The zoom list the step left is saved.
    await waitFor(() => expect((fake.callsOf("save_zoom_segments").at(-1) as { segments: ZoomSegment[] }).segments.some((z) => z.id === "manual-5000")).toBe(true), { timeout: 2000 });
  });

  it("a playing video whose time stands still says it is buffering and is sought again where it stands", async () => {
    answerAll(fake);
    open();
    await waitFor(() => expect(document.querySelector("[data-preview-video]")).toBeTruthy());
    const video = document.querySelector("[data-preview-video]") as HTMLVideoElement;
    const sought: number[] = [];
    Object.defineProperty(video, "paused", { get: () => false, configurable: true });
    Object.defineProperty(video, "currentTime", { get: () => 3, set: (t: number) => void sought.push(t), configurable: true });
    await waitFor(() => expect(document.querySelector("[data-buffering]")?.textContent).toBe("Buffering…"), { timeout: 5000 });
    expect(sought).toContain(3 + SEEK_NUDGE_S);
    // Once the time moves again the note goes.
    let time = 3;
    Object.defineProperty(video, "currentTime", { get: () => (time += 0.02), set: () => undefined, configurable: true });
    await waitFor(() => expect(document.querySelector("[data-buffering]")).toBeNull(), { timeout: 5000 });
  });

  it("a video that stays still through the seeks and a pause and play is loaded again where it stood", async () => {
    answerAll(fake);
    open();
    await waitFor(() => expect(document.querySelector("[data-preview-video]")).toBeTruthy());
    const video = document.querySelector("[data-preview-video]") as HTMLVideoElement;
    const first = video.getAttribute("src");
    const sought: number[] = [];
    Object.defineProperty(video, "paused", { get: () => false, configurable: true });
    Object.defineProperty(video, "currentTime", { get: () => 3, set: (t: number) => void sought.push(t), configurable: true });
    await waitFor(() => expect(video.getAttribute("src")).not.toBe(first), { timeout: 9000 });
    expect(sought).toEqual([3 + SEEK_NUDGE_S, 3 + STALL_STEP_S]);
    // The new load starts where the video stood, not at the start.
    video.dispatchEvent(new Event("loadedmetadata"));
    expect(sought.at(-1)).toBe(3);
  }, 15000);

  it("a paused video that fails is loaded again where it stood, not at the start", async () => {
    answerAll(fake);
    open();
    await waitFor(() => expect(document.querySelector("[data-preview-video]")).toBeTruthy());
    const video = document.querySelector("[data-preview-video]") as HTMLVideoElement;
    const first = video.getAttribute("src");
    let time = 7.25;
    Object.defineProperty(video, "currentTime", { get: () => time, set: (t: number) => void (time = t), configurable: true });
    video.dispatchEvent(new Event("timeupdate"));
    video.dispatchEvent(new Event("error"));
    await waitFor(() => expect(video.getAttribute("src")).not.toBe(first), { timeout: 3000 });
    // The new load reads 0 until its metadata came; then it is put back where it was.
    time = 0;
    video.dispatchEvent(new Event("loadedmetadata"));
    expect(time).toBe(7.25);
  });

  // The webview's element as it behaves on a busy machine: a seek is under way until it says "seeked", one to the
  // very time it stands at goes nowhere, and while its pipeline gets ready to play it reads its last seek's
  // target as the time.
  it("Play after a pause starts where the video stood, once the seeks under way ended", async () => {
    answerAll(fake);
    open();
    await waitFor(() => expect(document.querySelector("[data-preview-video]")).toBeTruthy());
    const video = document.querySelector("[data-preview-video]") as HTMLVideoElement;
    let position = 0;
    let target = 0;
    let seeking = false;
    let preparing = false;
    Object.defineProperty(video, "readyState", { get: () => 4, configurable: true });
    Object.defineProperty(video, "seeking", { get: () => seeking, configurable: true });
    Object.defineProperty(video, "currentTime", {
      get: () => (preparing ? target : position),
      set: (t: number) => {
        if (t === position) return;
        target = position = t;
        seeking = true;
      },
      configurable: true,
    });
    const play = vi.mocked(HTMLMediaElement.prototype.play);
    play.mockImplementation(() => {
      preparing = true;
      return Promise.resolve();
    });
    const seeked = () => {
      seeking = false;
      video.dispatchEvent(new Event("seeked"));
    };
    play.mockClear();
    video.dispatchEvent(new Event("loadedmetadata"));
    expect(target).toBe(0.05);
    expect(play, "no play while the first seek is under way").not.toHaveBeenCalled();
    act(seeked);
    await waitFor(() => expect(play).toHaveBeenCalledTimes(1));
    // It played to 4.2 s; the user pauses there.
    preparing = false;
    position = 4.2;
    act(() => {
      fireEvent.click(screen.getByLabelText("Pause"));
    });
    expect(target).toBeCloseTo(4.2, 2);
    act(seeked);
    act(() => {
      fireEvent.click(screen.getByLabelText("Play"));
    });
    await waitFor(() => expect(play).toHaveBeenCalledTimes(2));
    expect(video.currentTime, "the time read while the webview gets ready to play").toBeCloseTo(4.2, 2);
  });

  it("with auto zoom off makes no segments and reads Off", async () => {
    localStorage.setItem("vs_settings", JSON.stringify({ autoZoom: false }));
    answerAll(fake, { load_zoom_segments: () => null });
    open();
    await waitFor(() => expect(document.querySelector("[data-zoom-status]")?.textContent).toBe("Off"));
    expect(document.querySelector("[data-zoom]")).toBeNull();
    expect(fake.callsOf("generate_auto_zoom_plan")).toEqual([]);
    localStorage.clear();
  });
});

describe("EditorTimeline", () => {
  afterEach(cleanup);

  function show(fields: Partial<EditorTimelineProps>) {
    const props: EditorTimelineProps = {
      durationMs: 10000,
      currentTimeMs: 0,
      trimStartMs: 0,
      trimEndMs: 10000,
      onTrimStart: vi.fn(),
      onTrimEnd: vi.fn(),
      segments: [],
      onSegmentsChange: vi.fn(),
      selectedId: null,
      onSelect: vi.fn(),
      autoZoom: true,
      zoomStatus: "ready",
      zoomError: null,
      onRegenerate: vi.fn(),
      cutMode: false,
      pieces: [],
      onCut: vi.fn(),
      onRemovePiece: vi.fn(),
      onSeek: vi.fn(),
      levels: null,
      ...fields,
    };
    render(<EditorTimeline {...props} />);
    return props;
  }

  it("disables Remove for the last piece still kept", () => {
    show({
      pieces: [
        { startMs: 0, endMs: 4000, removed: true, removable: false, rate: 1 },
        { startMs: 4000, endMs: 10000, removed: false, removable: false, rate: 1 },
      ],
    });
    const kept = document.querySelector('[data-piece="4000-10000"]')!;
    fireEvent.contextMenu(kept);
    expect((screen.getByText("Remove") as HTMLButtonElement).disabled).toBe(true);
    expect(document.querySelector('[data-piece="0-4000"]')?.textContent).toContain("Removed");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByText("Remove")).toBeNull();
  });

  it.each([
    ["one piece at normal speed", [{ startMs: 1000, endMs: 9000, removed: false, removable: false, rate: 1 }], "Clip · 0:08 · 1×", []],
    ["one piece at twice the speed", [{ startMs: 0, endMs: 10000, removed: false, removable: false, rate: 2 }], "Clip · 0:05 · 2×", ["2×"]],
    [
      "a removed piece and two speeds",
      [
        { startMs: 0, endMs: 4000, removed: true, removable: false, rate: 1 },
        { startMs: 4000, endMs: 6000, removed: false, removable: true, rate: 2 },
        { startMs: 6000, endMs: 10000, removed: false, removable: true, rate: 1 },
      ],
      "Clip · 0:05",
      ["2×", "1×"],
    ],
  ] as const)("labels the clip with what plays: %s", (_, pieces, label, rates) => {
    show({ pieces: pieces.map((p) => ({ ...p })) });
    const shown = document.querySelector("[data-trim-label]")!;
    expect(shown.textContent).toBe(label);
    // Above the ticks, not over them.
    expect(shown.closest("[data-clip-track]")).toBeNull();
    expect([...document.querySelectorAll("[data-piece-rate]")].map((e) => e.textContent)).toEqual(rates);
  });

  it("draws the recording's sound level, brighter inside the trim", () => {
    // On a decibel scale of 60 dB: full scale fills the bar's 90 %, 0.001 (-60 dB) and silence the least.
    show({ levels: [0, 0.001, 1, 0.1], trimStartMs: 5000 });
    const bars = [...document.querySelectorAll<HTMLElement>("[data-waveform] [data-level]")];
    expect(bars.map((b) => Math.round(parseFloat(b.style.height) * 100) / 100)).toEqual([3.6, 3.6, 90, 60]);
    expect(bars.map((b) => b.className.includes("cyan"))).toEqual([false, false, true, true]);
    cleanup();
    // Without sound (or before the levels are known) no bars at all.
    show({ levels: [] });
    expect(document.querySelectorAll("[data-waveform] [data-level]")).toHaveLength(0);
  });

  it("offers a visible Remove on every piece that can go", () => {
    const pieces = [
      { startMs: 0, endMs: 4000, removed: false, removable: true, rate: 1 },
      { startMs: 4000, endMs: 10000, removed: false, removable: true, rate: 1 },
    ];
    const props = show({ pieces });
    const buttons = screen.getAllByRole("button", { name: "Remove this piece" });
    expect(buttons).toHaveLength(2);
    fireEvent.pointerDown(buttons[1]!, { button: 0 });
    fireEvent.click(buttons[1]!);
    expect(props.onRemovePiece).toHaveBeenCalledWith(pieces[1]);
    expect(props.onSeek).not.toHaveBeenCalled();
  });

  it("cuts at the pointer in cut mode instead of seeking", () => {
    const props = show({ cutMode: true });
    const track = document.querySelector("[data-clip-track]") as HTMLElement;
    track.getBoundingClientRect = () => ({ left: 0, width: 500, top: 0, height: 50, right: 500, bottom: 50, x: 0, y: 0, toJSON: () => ({}) });
    fireEvent.pointerDown(track, { button: 0, clientX: 250 });
    expect(props.onCut).toHaveBeenCalledWith(5000);
    expect(props.onSeek).not.toHaveBeenCalled();
    expect(track.style.cursor).toContain("28 16");
  });

  it("drags a zoom's end edge by the pointer's movement and marks it edited", () => {
    const props = show({ segments: [auto] });
    const zoomTrack = document.querySelector("[data-zoom-track]") as HTMLElement;
    zoomTrack.getBoundingClientRect = () => ({ left: 0, width: 1000, top: 0, height: 30, right: 1000, bottom: 30, x: 0, y: 0, toJSON: () => ({}) });
    fireEvent.pointerDown(document.querySelector('[data-zoom="auto-click-1"] [data-edge="end"]')!, { button: 0, clientX: 300 });
    fireEvent.pointerMove(window, { clientX: 500 });
    const [moved] = (props.onSegmentsChange as ReturnType<typeof vi.fn>).mock.calls.at(-1)![0] as ZoomSegment[];
    expect(moved).toMatchObject({ id: "auto-click-1", start: 1, end: 5, edited: true });
    expect(props.onSelect).toHaveBeenCalledWith("auto-click-1");
  });

  it.each([
    [{ zoomStatus: "loading" }, "Analyzing..."],
    [{ zoomStatus: "error", zoomError: "" }, "Failed"],
    [{ zoomStatus: "error", zoomError: "no events.db" }, "no events.db"],
    [{ zoomStatus: "ready", autoZoom: true, segments: [] }, "No Events"],
    [{ zoomStatus: "ready", autoZoom: false, segments: [] }, "Off"],
    [{ zoomStatus: "ready", autoZoom: true, segments: [auto] }, null],
  ] as const)("status %j reads %s", (fields, text) => {
    expect(zoomStatusText({ zoomError: null, autoZoom: true, segments: [], ...fields } as never)).toBe(text);
  });

  it.each([
    [4, ["0s", "1s", "2s", "3s", "4s"]],
    [30, ["0s", "5s", "10s", "15s", "20s", "25s", "30s"]],
    [120, ["0s", null, "20s", null, "40s", null, "60s", null, "80s", null, "100s", null, "120s"]],
    [600, ["0s", null, "60s", null, "120s", null, "180s", null, "240s", null, "300s", null, "360s", null, "420s", null, "480s", null, "540s", null, "600s"]],
  ])("ticks of %s s", (duration, labels) => {
    expect(timelineTicks(duration).map((tick) => tick.label)).toEqual(labels);
  });

  it.each([3 * 3600, 4.17e9, Infinity])("gives a length of %s s at most 25 ticks", (duration) => {
    expect(timelineTicks(duration).length).toBeLessThanOrEqual(25);
  });
});
