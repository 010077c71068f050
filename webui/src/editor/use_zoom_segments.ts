// The editor's zoom segments and camera path: loaded (or planned and saved when nothing was saved) once the
// recording's metadata is there, resolved on every edit, saved 450 ms after the last edit and, with auto zoom
// on, the camera path rebuilt 120 ms after it.
import { useCallback, useEffect, useRef, useState } from "react";
import { askConfirm } from "../ui/feedback";
import { errorText } from "../ui/error_text";
import { invoke } from "../shell/bridge";
import type { CameraPathSample, RecordingMetadata } from "../shell/commands";
import { resolveZoomSegments, type ZoomSegment } from "./zoom_segments";
import { HISTORY_LIMIT } from "./history";
import type { ZoomStatus } from "./EditorTimeline";

export const ZOOM_SAVE_DELAY_MS = 450;
// Edits closer together than this (the moves of one drag) make one step of the undo history.
export const ZOOM_EDIT_MERGE_MS = 400;
export const CAMERA_PATH_DELAY_MS = 120;

export interface ZoomSegmentsState {
  segments: ZoomSegment[];
  cameraPath: CameraPathSample[];
  status: ZoomStatus;
  error: string | null;
  selectedId: string | null;
  select(id: string | null): void;
  // Any list from an edit: resolved against the duration, then saved and the path rebuilt after a pause.
  // True when the edit began a new step of the undo history; with `mayMerge` an edit close after the last one
  // (a move of the same drag) joins its step instead and gives false.
  edit(segments: ZoomSegment[], mayMerge?: boolean): boolean;
  canUndo: boolean;
  canRedo: boolean;
  // The lists before and after the edits, one step at a time; false when there is no step to go.
  undo(): boolean;
  redo(): boolean;
  regenerate(confirmText: string): Promise<void>;
}

export function useZoomSegments(outputDir: string, metadata: RecordingMetadata | null, durationSeconds: number, autoZoom: boolean, isFinalizing: boolean): ZoomSegmentsState {
  const [segments, setSegments] = useState<ZoomSegment[]>([]);
  const [cameraPath, setCameraPath] = useState<CameraPathSample[]>([]);
  const [status, setStatus] = useState<ZoomStatus>("idle");
  const [error, setError] = useState<string | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const timers = useRef<{ save?: ReturnType<typeof setTimeout>; path?: ReturnType<typeof setTimeout>; pendingSave?: () => void }>({});
  const held = useRef<ZoomSegment[]>([]);
  held.current = segments;
  const history = useRef<{ past: ZoomSegment[][]; future: ZoomSegment[][]; lastEditAt: number }>({ past: [], future: [], lastEditAt: 0 });
  const duration = useRef(durationSeconds);
  duration.current = durationSeconds;

  useEffect(() => {
    if (!metadata || isFinalizing) return;
    let cancelled = false;
    setStatus("loading");
    history.current = { past: [], future: [], lastEditAt: 0 };
    void (async () => {
      let saved: ZoomSegment[] | null = null;
      try {
        saved = await invoke("load_zoom_segments", { outputDir });
      } catch (failure) {
        console.warn("Discarding an incompatible legacy Auto Zoom plan:", failure);
      }
      if (cancelled) return;
      if (!autoZoom) {
        setSegments([]);
        setCameraPath([]);
        setStatus("ready");
        return;
      }
      try {
        const given = saved ? resolveZoomSegments(saved, duration.current) : null;
        const plan = await invoke("generate_auto_zoom_plan", { outputDir, segments: given });
        if (cancelled) return;
        const resolved = resolveZoomSegments(plan.segments, duration.current);
        setSegments(resolved);
        setCameraPath(plan.cameraPath);
        setStatus("ready");
        if (!saved) await invoke("save_zoom_segments", { outputDir, segments: resolved });
      } catch (failure) {
        if (cancelled) return;
        console.error("Failed to load Auto Zoom segments:", failure);
        setSegments([]);
        setCameraPath([]);
        setError(errorText(failure));
        setStatus("error");
      }
    })();
    return () => {
      cancelled = true;
    };
  }, [outputDir, metadata, autoZoom, isFinalizing]);

  // A better known duration re-resolves the segments held; reloading here could undo an edit not saved yet.
  useEffect(() => {
    setSegments((held) => (held.length === 0 ? held : resolveZoomSegments(held, durationSeconds)));
  }, [durationSeconds]);

  useEffect(() => {
    const pending = timers.current;
    // Leaving the project: an edit still waiting is saved now, not lost.
    return () => {
      clearTimeout(pending.save);
      clearTimeout(pending.path);
      pending.pendingSave?.();
      pending.pendingSave = undefined;
    };
  }, [outputDir]);

  const apply = useCallback(
    (next: ZoomSegment[]) => {
      const resolved = resolveZoomSegments(next, duration.current);
      held.current = resolved;
      setSegments(resolved);
      clearTimeout(timers.current.save);
      const save = () => {
        timers.current.pendingSave = undefined;
        invoke("save_zoom_segments", { outputDir, segments: resolved }).catch((failure) => console.error("Failed to save zoom segments:", failure));
      };
      timers.current.pendingSave = save;
      timers.current.save = setTimeout(save, ZOOM_SAVE_DELAY_MS);
      if (!autoZoom) return;
      clearTimeout(timers.current.path);
      timers.current.path = setTimeout(() => {
        invoke("generate_auto_zoom_plan", { outputDir, segments: resolved }).then(
          (plan) => setCameraPath(plan.cameraPath),
          (failure) => console.error("Failed to rebuild camera path:", failure),
        );
      }, CAMERA_PATH_DELAY_MS);
    },
    [outputDir, autoZoom],
  );

  const edit = useCallback(
    (next: ZoomSegment[], mayMerge = true) => {
      const h = history.current;
      const now = Date.now();
      const fresh = !mayMerge || now - h.lastEditAt > ZOOM_EDIT_MERGE_MS;
      if (fresh) h.past = [...h.past, held.current].slice(-HISTORY_LIMIT);
      h.future = [];
      h.lastEditAt = now;
      apply(next);
      return fresh;
    },
    [apply],
  );

  const step = useCallback(
    (from: "past" | "future") => {
      const h = history.current;
      const target = h[from].at(-1);
      if (!target) return false;
      h[from] = h[from].slice(0, -1);
      const other = from === "past" ? "future" : "past";
      h[other] = [...h[other], held.current];
      h.lastEditAt = 0;
      setSelectedId((id) => (target.some((s) => s.id === id) ? id : null));
      apply(target);
      return true;
    },
    [apply],
  );

  const regenerate = useCallback(
    async (confirmText: string) => {
      if (segments.some((s) => s.edited) && !(await askConfirm(confirmText))) return;
      setStatus("loading");
      setError(null);
      try {
        const plan = await invoke("generate_auto_zoom_plan", { outputDir, segments: null });
        const resolved = resolveZoomSegments(plan.segments, duration.current);
        setSegments(resolved);
        setCameraPath(plan.cameraPath);
        setSelectedId(null);
        setStatus("ready");
        await invoke("save_zoom_segments", { outputDir, segments: resolved });
      } catch (failure) {
        console.error("Failed to regenerate Auto Zoom:", failure);
        setError(errorText(failure));
        setStatus("error");
      }
    },
    [outputDir, segments],
  );

  return {
    segments,
    cameraPath,
    status,
    error,
    selectedId,
    select: setSelectedId,
    edit,
    canUndo: history.current.past.length > 0,
    canRedo: history.current.future.length > 0,
    undo: () => step("past"),
    redo: () => step("future"),
    regenerate,
  };
}
