import { useCallback, useEffect, useRef, useState } from "react";
import { currentWindow, invoke, isInsideShell, listenWhile } from "../shell/bridge";
import { perfUi } from "../startup/perf_ui";
import { useUiStrings } from "../i18n/UiStrings";
import { formatClock } from "../ui/format_clock";
import { blockContextMenu } from "../ui/context_menu";
import { PauseIcon, PlayIcon, WarningIcon } from "../ui/icons";
import { storageWatch } from "./storage_watch";
import { controlBarStop } from "./stop_flow";

export const STATUS_POLL_MS = 300;
export const STORAGE_CHECK_MS = 5000;
export const FIRST_PAINT_RETRY_MS = 50;

// Blocking on purpose: the low-storage pause has already happened when the user reads it.
const blockingAlert = (message: string) => window.alert(message);

// The recording control window. It is part of the entry script so that it paints without waiting for the
// screens script.
export function RecordingControlBar() {
  const { t } = useUiStrings();
  const [isRecording, setRecording] = useState(false);
  const [isPaused, setPaused] = useState(false);
  const [elapsedSeconds, setElapsed] = useState(0);
  const [isStopping, setStopping] = useState(false);
  const [lowStorage, setLowStorage] = useState(false);
  const [overloaded, setOverloaded] = useState(false);
  const [captureFailure, setCaptureFailure] = useState<string | null>(null);
  const pausedRef = useRef(false);
  const stoppingRef = useRef(false);
  pausedRef.current = isPaused;
  stoppingRef.current = isStopping;

  useEffect(() => {
    perfUi("control-mounted", { visibility: document.visibilityState });
    if (!isInsideShell()) return;
    const unblock = blockContextMenu();
    const stopStarted = listenWhile("recording-started", () => setRecording(true));
    const stopPause = listenWhile("recording-pause-changed", (event) => setPaused(event.payload));
    return () => {
      unblock();
      stopStarted();
      stopPause();
    };
  }, []);

  // Status poll: at once and every 300 ms.
  useEffect(() => {
    if (!isInsideShell()) return;
    const poll = () =>
      invoke("get_recording_status").then(
        (status) => {
          setRecording(status.is_recording);
          setPaused(status.is_paused);
          setElapsed(Math.floor(status.elapsed_ms / 1000));
          setOverloaded(status.encoder_overloaded === true);
          setCaptureFailure(status.capture_failure ?? null);
        },
        (error) => {
          if (!stoppingRef.current) console.error("Failed to sync recording status:", error);
        },
      );
    void poll();
    const timer = setInterval(poll, STATUS_POLL_MS);
    return () => clearInterval(timer);
  }, []);

  // Storage watch while recording and not stopping: at once and every 5 s.
  useEffect(() => {
    if (!isInsideShell() || !isRecording || isStopping) return;
    const watch = storageWatch(
      {
        isPaused: () => pausedRef.current,
        pause: () =>
          invoke("pause_recording").then((status) => {
            setPaused(status.is_paused);
            setElapsed(Math.floor(status.elapsed_ms / 1000));
          }),
        alert: blockingAlert,
      },
      () => t("recording.lowStorage"),
    );
    const check = () =>
      invoke("get_recording_storage_status")
        .then(async (space) => {
          setLowStorage(!space.sufficient);
          await watch.checked(space.sufficient);
        })
        .catch((error) => console.error("Failed to check recording disk space:", error));
    void check();
    const timer = setInterval(check, STORAGE_CHECK_MS);
    return () => clearInterval(timer);
  }, [isRecording, isStopping, t]);

  // First paint, once: when the document is visible and the window reports itself visible.
  const painted = useRef(false);
  useEffect(() => {
    if (!isRecording || painted.current) return;
    let retry: ReturnType<typeof setTimeout> | undefined;
    let frame = 0;
    let gone = false;
    const check = () => {
      if (gone || painted.current || document.visibilityState !== "visible") return;
      void currentWindow()
        .isVisible()
        .catch(() => false)
        .then((visible) => {
          if (gone || painted.current) return;
          if (!visible) {
            retry = setTimeout(check, FIRST_PAINT_RETRY_MS);
            return;
          }
          frame = requestAnimationFrame(() => {
            if (painted.current || document.visibilityState !== "visible") return;
            painted.current = true;
            performance.mark?.("recording-controls-first-paint");
            perfUi("control-first-paint", { visibility: document.visibilityState });
          });
        });
    };
    const onVisibility = () => {
      clearTimeout(retry);
      check();
    };
    document.addEventListener("visibilitychange", onVisibility);
    check();
    return () => {
      gone = true;
      clearTimeout(retry);
      cancelAnimationFrame(frame);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [isRecording]);

  const togglePause = useCallback(() => {
    if (stoppingRef.current) return;
    invoke(pausedRef.current ? "resume_recording" : "pause_recording").then(
      (status) => {
        setPaused(status.is_paused);
        setElapsed(Math.floor(status.elapsed_ms / 1000));
      },
      (error) => console.error("Failed to change recording pause state:", error),
    );
  }, []);

  const stop = useCallback(async () => {
    if (stoppingRef.current) return;
    stoppingRef.current = true;
    setStopping(true);
    const stopped = await controlBarStop({ t, alert: blockingAlert });
    if (!stopped) {
      stoppingRef.current = false;
      setStopping(false);
    }
  }, [t]);

  // The shortcuts the back end holds while recording, pressed in any application, act as the buttons do.
  useEffect(() => {
    if (!isInsideShell()) return;
    return listenWhile("recording-shortcut", (event) => {
      if (event.payload === "stop") void stop();
      else if (event.payload === "pause_resume") togglePause();
    });
  }, [stop, togglePause]);

  const startDrag = (event: React.MouseEvent) => {
    if (event.button !== 0 || (event.target as HTMLElement).closest("button")) return;
    currentWindow()
      .startDragging()
      .catch((error) => console.error("Failed to start move:", error));
  };

  const disabled = !isRecording || isStopping;
  const pauseLabel = isPaused ? t("toolbar.resumeRecording") : t("toolbar.pauseRecording");
  const stopLabel = isStopping ? t("toolbar.finalizing") : t("toolbar.stopRecording");
  // A failed capture outweighs a busy machine: the take's picture has stopped. The back end's own words
  // follow the plain ones for whoever wants the detail.
  const warning = captureFailure ? `${t("recording.captureFailed")} (${captureFailure})` : overloaded ? t("recording.overloaded") : null;
  return (
    <div data-screen="recording-control" className="flex h-full w-full items-center justify-center">
      <div className="liquid-glass flex h-12 items-center gap-2 rounded-full px-3 text-white" onMouseDown={startDrag}>
        <button
          type="button"
          className={`studio-control flex h-8 w-8 items-center justify-center rounded-full ${isPaused ? "text-amber-400" : ""}`}
          title={pauseLabel}
          aria-label={pauseLabel}
          disabled={disabled}
          onClick={togglePause}
        >
          {isPaused ? <PlayIcon /> : <PauseIcon />}
        </button>
        <button
          type="button"
          className="studio-control flex h-8 w-8 items-center justify-center rounded-full"
          title={stopLabel}
          aria-label={stopLabel}
          disabled={disabled}
          onClick={() => void stop()}
        >
          {isStopping ? (
            <span className="h-4 w-4 animate-spin rounded-full border-2 border-white/40 border-t-white" />
          ) : (
            <span className="h-3.5 w-3.5 animate-pulse rounded-full bg-red-500" />
          )}
        </button>
        {/* The warning's place is kept while there is none: a sign that appeared would widen the centred bar
            and move the buttons from under a pointer that is on its way to them. */}
        {warning ? (
          <span
            role="status"
            data-testid="recording-warning"
            className={`flex h-8 w-6 items-center justify-center ${captureFailure ? "text-red-400" : "text-amber-400"}`}
            title={warning}
            aria-label={warning}
          >
            <WarningIcon size={18} />
          </span>
        ) : (
          <span aria-hidden="true" data-warning-place className="h-8 w-6" />
        )}
        <span
          data-testid="recording-time"
          className={`min-w-[62px] tabular-nums ${lowStorage ? "text-red-400" : isPaused ? "text-amber-400" : "animate-pulse"}`}
          title={lowStorage ? t("recording.lowStorage") : undefined}
        >
          {isStopping ? t("toolbar.saving") : formatClock(elapsedSeconds)}
        </span>
      </div>
    </div>
  );
}
