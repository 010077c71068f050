import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { currentWindow, invoke, isInsideShell, listenWhile } from "../shell/bridge";
import type { RecordingMetadata } from "../shell/commands";
import { useUiStrings } from "../i18n/UiStrings";
import { showFeedback } from "../ui/feedback";
import { errorText } from "../ui/error_text";
import { readUiSettings } from "../settings/ui_settings";
import { useEditorDocument } from "./use_editor_document";
import { useZoomSegments } from "./use_zoom_segments";
import { loadRecordingMetadata } from "./metadata_load";
import { DamagedFilesNotice, useProjectFilesReport } from "./DamagedFilesNotice";
import { useRecordingAnswer } from "./use_recording_answer";
import { editorKeyAction } from "./keyboard";
import { exportOutputSize } from "./output_size";
import { newExportState, type AspectRatio, type ExportState } from "./export_state";
import { addCut, canRemovePiece, isRemoved, pieceRate, pieces, playbackRateAt, removePiece, setPieceSpeed, skipRemoved } from "./timeline_edits";
import { EditorTimeline } from "./EditorTimeline";
import { clockText } from "./time_text";
import { frameSharesText } from "./frame_shares";
import { PreviewPlayer, type PreviewHandle } from "../preview/PreviewPlayer";
import { exportStyleConfig } from "../preview/style_config";
import { manualZoomAt, zoomAtTime, type ZoomSegment } from "./zoom_segments";
import { NO_EDITS, recordEdit, stepBack, stepForward, type EditOrder } from "./edit_order";
import { EditorTitleBar } from "./EditorTitleBar";
import { EditorTransport } from "./EditorTransport";
import { RatioMenu } from "./RatioMenu";
import type { EditorSession, SideTab } from "./editor_session";
import { ExportAction } from "./side_panel_slots";
import { EditorSidePanel } from "../appearance/EditorSidePanel";
import { openCropWindow } from "./crop_session";
import { useTranscriptionRun } from "../transcript/use_transcription_run";
import { useTranscriptDocument } from "../transcript/use_transcript_document";
import type { EditorViewProps } from "./editor_view_props";

export const JUMP_SECONDS = 5;
export const DELETE_RELEASE_MS = 200;

const wait = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));
const askLevels = (projectPath: string) => invoke("project_audio_levels", { projectPath });

// The editor of one project: preview, timeline, transport and side panel, with autosave, zooms, cuts, crop,
// deleting and closing.
export function EditorView(props: EditorViewProps) {
  const { t } = useUiStrings();
  const { projectPath, isFinalizing, onClose } = props;
  const doc = useEditorDocument(projectPath, props.durationSeconds);
  const [autoZoom] = useState(() => readUiSettings().autoZoom);
  const [metadata, setMetadata] = useState<RecordingMetadata | null>(null);
  const zoom = useZoomSegments(projectPath, metadata, doc.durationSeconds, autoZoom, isFinalizing);
  const filesReport = useProjectFilesReport(projectPath, isFinalizing);
  const [isPlaying, setPlaying] = useState(true);
  const [currentTime, setCurrentTime] = useState(0);
  const [cutMode, setCutMode] = useState(false);
  const [tab, setTab] = useState<SideTab>("canvas");
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [exporting, setExporting] = useState(false);
  // The sound level along the recording for the timeline.
  const levels = useRecordingAnswer(askLevels, projectPath, isFinalizing, "The recording's sound levels are not available:");
  const transcript = useTranscriptDocument(projectPath);
  const { saveNow: saveTranscriptNow } = transcript;
  const preview = useRef<PreviewHandle | null>(null);
  const closing = useRef(false);
  const live = useRef({ doc, currentTime, isPlaying });
  live.current = { doc, currentTime, isPlaying };

  const duration = doc.durationSeconds;
  const document: ExportState = doc.document;

  // Every edit by the user is a step of the undo history, the zoom segments' as the document's.
  const order = useRef<EditOrder>(NO_EDITS);
  const [, setOrderShown] = useState(0);
  const steps = useRef({ doc, zoom });
  steps.current = { doc, zoom };
  const change = useCallback((update: (d: ExportState) => ExportState) => {
    const before = steps.current.doc.document;
    if (update(before) === before) return;
    order.current = recordEdit(order.current, "document");
    steps.current.doc.change(update);
  }, []);
  const editZoom = useCallback((segments: ZoomSegment[]) => {
    if (steps.current.zoom.edit(segments, order.current.done.at(-1) === "zoom")) order.current = recordEdit(order.current, "zoom");
  }, []);
  const stepHistory = useCallback((back: boolean) => {
    const { doc: d, zoom: z } = steps.current;
    const { kind, order: next } = back ? stepBack(order.current) : stepForward(order.current);
    const stepped = kind === "zoom" ? (back ? z.undo() : z.redo()) : back ? d.canUndo && (d.undo(), true) : d.canRedo && (d.redo(), true);
    if (!stepped) return;
    order.current = next;
    setOrderShown((n) => n + 1);
  }, []);
  const undo = useCallback(() => stepHistory(true), [stepHistory]);
  const redo = useCallback(() => stepHistory(false), [stepHistory]);

  // The metadata starts over when the project changes.
  useEffect(() => setMetadata(null), [projectPath]);
  // The finished video as the back end names it: null until its answer comes.
  const videoPath = filesReport?.video.path ?? null;

  useEffect(() => {
    if (isFinalizing) return;
    let cancelled = false;
    void loadRecordingMetadata({
      metadata: () => invoke("get_recording_metadata", { outputDir: projectPath }),
      frameEvents: () => invoke("load_frame_events", { outputDir: projectPath }),
      inputEvents: () => invoke("load_recording_events", { outputDir: projectPath }),
      wait,
      cancelled: () => cancelled,
    }).then((loaded) => !cancelled && loaded && setMetadata(loaded));
    return () => {
      cancelled = true;
    };
  }, [projectPath, isFinalizing]);

  const { setSourceSize } = doc;
  useEffect(() => {
    if (metadata) setSourceSize(metadata.screen_width, metadata.screen_height);
  }, [metadata, setSourceSize]);

  useEffect(() => listenWhile("crop-updated", (event) => change((d) => ({ ...d, canvas: { ...d.canvas, crop: event.payload } }))), [change]);

  const transcription = useTranscriptionRun({
    projectPath,
    pause: () => setPlaying(false),
    onModelStatus: transcript.setModelStatus,
    onCheckFailed: (error) => showFeedback(t("feedback.transcription", { error: errorText(error) })),
    onTranscript: transcript.adopt,
  });

  const seek = useCallback((seconds: number) => {
    const clamped = Math.min(Math.max(0, seconds), live.current.doc.durationSeconds > 0 ? live.current.doc.durationSeconds : Infinity);
    setCurrentTime(clamped);
    preview.current?.seek(clamped);
  }, []);

  // A reported time inside a removed piece jumps to that piece's end.
  const onPreviewTime = useCallback(
    (seconds: number) => {
      const skip = skipRemoved(live.current.doc.document, seconds * 1000);
      if (skip !== null) seek(skip / 1000);
      else setCurrentTime(seconds);
    },
    [seek],
  );

  const { setDuration } = doc;
  const onPreviewDuration = useCallback(
    (seconds: number) => {
      if (!(Number.isFinite(seconds) && seconds > 0)) return;
      setDuration(seconds);
      setCurrentTime((now) => Math.min(now, seconds));
    },
    [setDuration],
  );

  const cutNow = useCallback(() => change((d) => addCut(d, live.current.currentTime * 1000)), [change]);

  const close = useCallback(async () => {
    if (closing.current) return;
    closing.current = true;
    setPlaying(false);
    await saveTranscriptNow();
    await live.current.doc.saveNow().catch((error) => console.warn("Closing project without saving editor state:", error));
    await invoke("set_project_open_state", { projectPath, isOpen: false }).catch((error) => console.warn("Unable to mark project as closed:", error));
    try {
      await onClose();
    } catch (error) {
      console.error("Failed to leave project editor:", error);
      closing.current = false;
    }
  }, [projectPath, onClose, saveTranscriptNow]);

  // The window's own close request becomes the editor's close.
  useEffect(() => {
    if (!isInsideShell()) return;
    let undo: (() => void) | null = null;
    let gone = false;
    currentWindow()
      .onCloseRequested((request) => {
        request.preventDefault();
        void close();
      })
      .then(
        (stop) => (gone ? stop() : (undo = stop)),
        () => undefined,
      );
    return () => {
      gone = true;
      undo?.();
    };
  }, [close]);

  const deleteProject = async () => {
    setPlaying(false);
    for (const video of Array.from(window.document.querySelectorAll("video"))) {
      video.pause();
      video.removeAttribute("src");
      video.load();
    }
    await wait(DELETE_RELEASE_MS);
    try {
      await invoke("delete_recording", { path: projectPath });
      setConfirmDelete(false);
      props.onDeleted();
    } catch (error) {
      console.error("Failed to delete draft recording:", error);
      showFeedback(t("feedback.delete", { error: errorText(error) }));
      setConfirmDelete(false);
    }
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (exporting || isFinalizing || confirmDelete) return;
      const action = editorKeyAction({ ...pickKey(event), target: event.target });
      if (!action) return;
      event.preventDefault();
      if (action === "undo") undo();
      else if (action === "redo") redo();
      else if (action === "cut") cutNow();
      else if (action === "toggle-play") setPlaying((p) => !p);
      else if (action === "back") seek(live.current.currentTime - JUMP_SECONDS);
      else seek(live.current.currentTime + JUMP_SECONDS);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const sourceWidth = metadata?.screen_width || document.canvas.width || 1920;
  const sourceHeight = metadata?.screen_height || document.canvas.height || 1080;
  const output = exportOutputSize(document.canvas.aspectRatio, document.canvas.resolution, sourceWidth, sourceHeight);
  const timeMs = currentTime * 1000;
  const style = useMemo(() => exportStyleConfig(document), [document]);
  const c = document.cursor;
  const cursorOptions = useMemo(
    () => ({ hidden: !c.visible, size: c.scale, smoothing: c.smoothing, hideWhenIdle: c.hideWhenIdle, clickEffect: c.clickEffect, clickSound: c.clickSound, shortcuts: c.showShortcuts }),
    [c.visible, c.scale, c.smoothing, c.hideWhenIdle, c.clickEffect, c.clickSound, c.showShortcuts],
  );
  const rate = playbackRateAt(document, timeMs);
  const timelinePieces = useMemo(
    () => pieces(document).map((p) => ({ ...p, removed: isRemoved(document, p), removable: canRemovePiece(document, p), rate: pieceRate(document, p) })),
    [document],
  );

  const session: EditorSession = {
    projectPath,
    document,
    change,
    reset: () => change(() => newExportState(duration, sourceWidth, sourceHeight)),
    volume: doc.volume,
    durationSeconds: duration,
    currentTime,
    metadata,
    segments: zoom.segments,
    cameraPath: zoom.cameraPath,
    videoPath,
    hasCameraRecording: filesReport?.camera_video_path != null,
    isFinalizing,
    pause: () => setPlaying(false),
    seek,
    transcript: transcript.transcript,
    transcriptError: transcript.error,
    setTranscript: transcript.edit,
    modelStatus: transcript.modelStatus,
    transcription,
    setExporting,
    showTab: setTab,
  };

  return (
    <div data-screen="editor" className="studio-shell flex h-full w-full flex-col text-white">
      <EditorTitleBar
        name={doc.name || t("preview.project")}
        line={[`${output.width}×${output.height}`, `${document.export.fps} FPS`, clockText(duration), ...frameSharesText(metadata, t), saveText(doc.saveStatus, t)].join(" · ")}
        canUndo={doc.canUndo || zoom.canUndo}
        canRedo={doc.canRedo || zoom.canRedo}
        onUndo={undo}
        onRedo={redo}
        onClose={() => void close()}
        onDelete={() => setConfirmDelete(true)}
        onStartMove={props.onStartMove}
        onPresets={() => setTab("export")}
        exportAction={<ExportAction session={session} />}
        presetsText={t("preview.exportPresets")}
      />
      <div className="flex min-h-0 flex-1">
        <div className="studio-stage flex min-w-0 flex-1 flex-col">
          <DamagedFilesNotice report={filesReport} />
          <div className="flex items-center gap-2 px-4 py-2">
            <RatioMenu value={document.canvas.aspectRatio} onChange={(aspectRatio: AspectRatio) => change((d) => ({ ...d, canvas: { ...d.canvas, aspectRatio } }))} />
            <button
              type="button"
              data-crop-button
              className="studio-control rounded-md px-2 py-1 text-sm"
              onClick={() => openCropWindow(projectPath, videoPath, document.canvas.crop, metadata)}
            >
              {t("preview.cropRecording")}
            </button>
          </div>
          <div className="min-h-0 flex-1 p-4" title={t("editor.shortcuts")}>
            <PreviewPlayer
              projectPath={projectPath}
              videoPath={videoPath}
              metadata={metadata}
              style={style}
              output={output}
              cameraPath={zoom.cameraPath}
              selectedSegment={zoom.segments.find((s) => s.id === zoom.selectedId) ?? null}
              onAddZoom={({ time, x, y }) => {
                const added = manualZoomAt(time, x, y, duration);
                editZoom([...zoom.segments, added]);
                zoom.select(added.id);
              }}
              onZoomOut={(time) => {
                const at = zoomAtTime(zoom.segments, time, zoom.selectedId);
                if (!at) return;
                editZoom(zoom.segments.filter((s) => s.id !== at.id));
                if (zoom.selectedId === at.id) zoom.select(null);
              }}
              onMoveFocus={(x, y) => editZoom(zoom.segments.map((s) => (s.id === zoom.selectedId ? { ...s, x, y, edited: true } : s)))}
              isPlaying={isPlaying}
              onPlayingChange={setPlaying}
              onTime={onPreviewTime}
              onDuration={onPreviewDuration}
              isFinalizing={isFinalizing}
              cursor={cursorOptions}
              volume={doc.volume}
              playbackRate={rate}
              handle={preview}
              transcript={transcript.transcript}
              subtitles={document.subtitles}
            />
          </div>
          <EditorTransport
            currentTime={currentTime}
            duration={duration}
            isPlaying={isPlaying}
            onPlayToggle={() => setPlaying((p) => !p)}
            onBack={() => seek(currentTime - JUMP_SECONDS)}
            onForward={() => seek(currentTime + JUMP_SECONDS)}
            cutMode={cutMode}
            onCutMode={() => setCutMode((c) => !c)}
            rate={rate}
            onRate={(r) => change((d) => setPieceSpeed(d, timeMs, r))}
            volume={doc.volume}
            onVolume={doc.setVolume}
          />
          <EditorTimeline
            durationMs={duration * 1000}
            currentTimeMs={timeMs}
            trimStartMs={document.trim.startMs}
            trimEndMs={document.trim.endMs}
            onTrimStart={(startMs) => {
              doc.markTrimEdited();
              change((d) => (d.trim.startMs === startMs ? d : { ...d, trim: { ...d.trim, startMs } }));
            }}
            onTrimEnd={(endMs) => {
              doc.markTrimEdited();
              change((d) => (d.trim.endMs === endMs ? d : { ...d, trim: { ...d.trim, endMs } }));
            }}
            segments={zoom.segments}
            onSegmentsChange={editZoom}
            selectedId={zoom.selectedId}
            onSelect={zoom.select}
            autoZoom={autoZoom}
            zoomStatus={zoom.status}
            zoomError={zoom.error}
            onRegenerate={() => void zoom.regenerate(t("editor.regenerateConfirm"))}
            cutMode={cutMode}
            pieces={timelinePieces}
            onCut={(ms) => change((d) => addCut(d, ms))}
            onRemovePiece={(piece) => {
              change((d) => removePiece(d, piece));
              if (timeMs >= piece.startMs && timeMs < piece.endMs) seek(piece.endMs / 1000);
            }}
            onSeek={seek}
            levels={levels}
          />
        </div>
        <EditorSidePanel session={session} tab={tab} onTab={setTab} />
      </div>
      {confirmDelete && (
        <div className="fixed inset-0 z-30 flex items-center justify-center bg-black/50">
          <div role="dialog" aria-modal="true" aria-label={t("preview.deleteTitle")} className="liquid-glass w-96 rounded-xl p-4">
            <h2 className="font-semibold">{t("preview.deleteTitle")}</h2>
            <p className="mt-1 text-sm opacity-80">{t("preview.deleteBody")}</p>
            <div className="mt-4 flex justify-end gap-2">
              <button type="button" className="studio-control rounded px-3 py-1" onClick={() => setConfirmDelete(false)}>
                {t("common.cancel")}
              </button>
              <button type="button" data-confirm-delete className="studio-control rounded bg-red-500/60 px-3 py-1" onClick={() => void deleteProject()}>
                {t("common.confirm")}
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}

function pickKey(event: KeyboardEvent) {
  const { key, ctrlKey, metaKey, shiftKey, altKey, repeat, isComposing, defaultPrevented } = event;
  return { key, ctrlKey, metaKey, shiftKey, altKey, repeat, isComposing, defaultPrevented };
}

function saveText(status: "saved" | "saving" | "error", t: (key: string) => string): string {
  return status === "error" ? t("preview.saveFailed") : status === "saving" ? t("preview.savingProject") : t("preview.saved");
}
