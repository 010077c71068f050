// The editor's document for one opening of a project: loaded over the defaults, edited with undo, adjusted to
// the recording's duration and size, autosaved 600 ms after the last change and saved once more on close. A
// failed load disables every save of this opening, so the project's stored state is never overwritten.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { invoke } from "../shell/bridge";
import { Autosave, type SaveStatus } from "./autosave";
import { editorStateToSave, isPlainObject, loadEditorState, newExportState, DEFAULT_VOLUME, type EditorState, type ExportState } from "./export_state";
import { canRedo, canUndo, currentEntry, pushHistory, redo, startHistory, undo, type History } from "./history";
import { fitTrimToDuration } from "./timeline_edits";

interface Saved {
  editorState: EditorState;
  durationSeconds: number;
}

export interface EditorDocument {
  loaded: boolean;
  loadFailed: boolean;
  name: string;
  document: ExportState;
  volume: number;
  durationSeconds: number;
  saveStatus: SaveStatus;
  canUndo: boolean;
  canRedo: boolean;
  // A user's change: recorded in the history.
  change(update: (doc: ExportState) => ExportState): void;
  // The user moved a trim handle: a stored end is the user's from now on.
  markTrimEdited(): void;
  setVolume(volume: number): void;
  setDuration(seconds: number): void;
  setSourceSize(width: number, height: number): void;
  undo(): void;
  redo(): void;
  // The close-time save; rejects with the save's failure, does nothing after a failed load.
  saveNow(): Promise<void>;
}

// Whether a stored state already holds a trim end of the user's (not a new project's placeholder).
function hasStoredTrimEnd(stored: unknown): boolean {
  if (!isPlainObject(stored) || !isPlainObject(stored.exportState)) return false;
  const trim = stored.exportState.trim;
  return isPlainObject(trim) && typeof trim.endMs === "number" && trim.endMs > 0;
}

export function useEditorDocument(projectPath: string, givenDuration: number): EditorDocument {
  const [history, setHistory] = useState<History<ExportState>>(() => startHistory(newExportState(givenDuration)));
  const [volume, setVolumeState] = useState(DEFAULT_VOLUME);
  const [name, setName] = useState("");
  const [loaded, setLoaded] = useState(false);
  const [loadFailed, setLoadFailed] = useState(false);
  const [durationSeconds, setDurationState] = useState(givenDuration);
  const [saveStatus, setSaveStatus] = useState<SaveStatus>("saved");
  const newTrim = useRef(true);
  // The given duration only seeds the defaults of an opening; it does not start another.
  const given = useRef(givenDuration);
  given.current = givenDuration;
  // What the opening loaded: not a change to save.
  const opened = useRef<{ document: ExportState; volume: number; durationSeconds: number } | null>(null);
  const document = currentEntry(history);
  const latest = useRef({ document, volume, durationSeconds });
  latest.current = { document, volume, durationSeconds };

  const autosave = useMemo(
    () =>
      new Autosave<Saved>({
        save: (value) => invoke("save_project_editor_state", { projectPath, ...value }),
        onStatus: setSaveStatus,
      }),
    [projectPath],
  );

  useEffect(() => {
    let cancelled = false;
    setLoaded(false);
    setLoadFailed(false);
    setSaveStatus("saved");
    void (async () => {
      try {
        const project = await invoke("load_project_document", { projectPath });
        const duration = project.duration_seconds > 0 ? project.duration_seconds : given.current;
        const defaults = newExportState(duration);
        const layout = await invoke("load_camera_recording_layout", { outputDir: projectPath }).catch(() => null);
        if (isPlainObject(layout)) defaults.camera = { ...defaults.camera, ...(layout as Partial<ExportState["camera"]>) };
        const state = loadEditorState(project.editor_state, defaults);
        if (cancelled) return;
        newTrim.current = !hasStoredTrimEnd(project.editor_state);
        setName(project.name);
        setDurationState(duration);
        setHistory(startHistory(state.exportState));
        setVolumeState(state.volume);
        opened.current = { document: state.exportState, volume: state.volume, durationSeconds: duration };
        setLoaded(true);
        autosave.enable();
      } catch (error) {
        if (cancelled) return;
        console.error("Failed to load project autosave:", error);
        setLoadFailed(true);
        setSaveStatus("error");
      }
    })();
    return () => {
      cancelled = true;
      autosave.cancel();
    };
  }, [projectPath, autosave]);

  // Every change of the document, the volume or the known duration (re)starts the autosave timer; opening
  // the project is no change.
  useEffect(() => {
    if (!loaded) return;
    const first = opened.current;
    if (first && first.document === document && first.volume === volume && first.durationSeconds === durationSeconds) return;
    opened.current = null;
    autosave.changed({ editorState: editorStateToSave(document, volume), durationSeconds });
  }, [loaded, document, volume, durationSeconds, autosave]);

  // Adjustments that follow the recording rather than the user replace the current entry of the history.
  const adjust = useCallback((update: (doc: ExportState) => ExportState) => {
    setHistory((h) => {
      const next = update(currentEntry(h));
      if (next === currentEntry(h)) return h;
      const entries = [...h.entries];
      entries[h.index] = next;
      return { ...h, entries };
    });
  }, []);

  useEffect(() => {
    if (!loaded || !(durationSeconds > 0)) return;
    adjust((doc) => {
      const trim = fitTrimToDuration(doc.trim, durationSeconds, newTrim.current);
      return trim.startMs === doc.trim.startMs && trim.endMs === doc.trim.endMs ? doc : { ...doc, trim };
    });
  }, [loaded, durationSeconds, adjust]);

  const setSourceSize = useCallback(
    (width: number, height: number) => {
      if (!(width > 0 && height > 0)) return;
      adjust((doc) => (doc.canvas.width === width && doc.canvas.height === height ? doc : { ...doc, canvas: { ...doc.canvas, width, height } }));
    },
    [adjust],
  );

  const change = useCallback((update: (doc: ExportState) => ExportState) => {
    setHistory((h) => {
      const next = update(currentEntry(h));
      return next === currentEntry(h) ? h : pushHistory(h, next);
    });
  }, []);

  const setDuration = useCallback((seconds: number) => {
    if (Number.isFinite(seconds) && seconds > 0) setDurationState(seconds);
  }, []);

  return {
    loaded,
    loadFailed,
    name,
    document,
    volume,
    durationSeconds,
    saveStatus,
    canUndo: canUndo(history),
    canRedo: canRedo(history),
    change,
    markTrimEdited: () => void (newTrim.current = false),
    setVolume: (v) => setVolumeState(Math.min(10, Math.max(0, v))),
    setDuration,
    setSourceSize,
    undo: () => setHistory(undo),
    redo: () => setHistory(redo),
    saveNow: () => {
      const { document: doc, volume: vol, durationSeconds: duration } = latest.current;
      return autosave.flush({ editorState: editorStateToSave(doc, vol), durationSeconds: duration });
    },
  };
}
