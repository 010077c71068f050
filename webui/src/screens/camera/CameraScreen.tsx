import { useEffect, useRef, useState } from "react";
import type { ScreenProps } from "../screen_props";
import { currentWindow, emit, invoke, isInsideShell, listen } from "../../shell/bridge";
import type { Unlisten } from "../../shell/bridge";
import { CameraRecorder, type MediaRecorderLike, type RecorderStatus } from "../../camera/camera_recorder";
import { CameraSource, type CameraStatus } from "../../camera/camera_source";
import { localeSetting, useUiStrings } from "../../i18n/UiStrings";
import { translate } from "../../i18n/lookup";

export const WINDOW_TARGET_NOTICE_MS = 3000;
export const MIN_CAMERA_SIDE = 100;

const logged = (what: string) => (error: unknown) => console.error(what, error);

// The program's webview (WebKitGTK on GStreamer 1.22) says yes to these two but records nothing with them
// (no data at all, or one chunk of a bare header): only the plain MP4 type, which encodes H.264 Main, works.
const TYPES_THAT_RECORD_NOTHING = ["video/mp4;codecs=h264", "video/mp4;codecs=avc1.42E01E"];

function webviewRecorder(onStatus: (status: RecorderStatus) => void): CameraRecorder {
  const available = typeof MediaRecorder !== "undefined";
  const supported = (type: string) => available && !TYPES_THAT_RECORD_NOTHING.includes(type) && MediaRecorder.isTypeSupported(type);
  return new CameraRecorder({
    support: { available, isTypeSupported: supported },
    createRecorder: (stream, options) => new MediaRecorder(stream, options) as unknown as MediaRecorderLike,
    begin: (outputDir, container) => invoke("begin_camera_recording", { outputDir, container }),
    appendChunk: (body, headers) => invoke("append_camera_recording_chunk", {}, { body, headers }),
    finalize: (outputDir, container) => invoke("finalize_camera_recording", { outputDir, container }),
    discard: (outputDir, container) => invoke("discard_camera_recording", { outputDir, container }),
    reportError: (message) => emit("camera-recorder-error", { message }),
    onStatus,
  });
}

// The floating camera window: a mirrored live preview, and the recorder that streams the camera into the
// recording folder while a screen recording runs.
export default function CameraScreen(_: ScreenProps) {
  const { t } = useUiStrings();
  const video = useRef<HTMLVideoElement>(null);
  const [stream, setStream] = useState<MediaStream | null>(null);
  const [status, setStatus] = useState<CameraStatus>("loading");
  const [recorderStatus, setRecorderStatus] = useState<RecorderStatus>("idle");
  const [zoom, setZoom] = useState(1);
  const [notice, setNotice] = useState<string | null>(null);
  const recorder = useRef<CameraRecorder | null>(null);
  const source = useRef<CameraSource | null>(null);
  if (!recorder.current && isInsideShell()) recorder.current = webviewRecorder(setRecorderStatus);

  useEffect(() => {
    if (!isInsideShell()) return;
    const camera = new CameraSource({
      enumerateDevices: async () => (await navigator.mediaDevices?.enumerateDevices?.()) ?? [],
      getUserMedia: async (constraints) => {
        if (!navigator.mediaDevices?.getUserMedia) throw new Error("This webview has no camera access");
        return navigator.mediaDevices.getUserMedia(constraints);
      },
      recorderBusy: () => recorder.current?.status !== "idle",
      recorderPaused: () => recorder.current?.paused === true,
      failRecording: (message) => recorder.current?.fail(message),
      reportError: (message) => void emit("camera-recorder-error", { message }).catch(logged("[Camera] Failed to report error:")),
      onStream: setStream,
      onStatus: (next) => setStatus((current) => (next === "loading" ? current : next)),
    });
    source.current = camera;
    void camera.acquire();
    const leave = () => recorder.current?.abandon();
    window.addEventListener("pagehide", leave);
    return () => {
      window.removeEventListener("pagehide", leave);
      leave();
      camera.dispose();
    };
  }, []);

  useEffect(() => {
    const element = video.current;
    if (!element) return;
    element.srcObject = stream;
    if (stream) element.play().catch((error) => console.warn("[Camera] video.play() failed:", error));
  }, [stream]);

  // The recorder's events, registered again for every stream so readiness is announced after a reacquisition.
  useEffect(() => {
    if (!isInsideShell()) return;
    const rec = recorder.current!;
    if (!stream) {
      void emit("camera-recorder-not-ready").catch(logged("[CameraRecorder] Failed to report readiness:"));
      return;
    }
    let gone = false;
    const undo: Unlisten[] = [];
    Promise.all([
      listen("camera-start-recording", (event) => {
        const { outputDir, captureTarget } = event.payload;
        void rec.start(stream, outputDir, captureTarget).then(() => {
          if (captureTarget === "window" && rec.status === "recording") {
            setNotice(translate(localeSetting.get(), "cameraWindow.composedOnExport"));
            setTimeout(() => setNotice(null), WINDOW_TARGET_NOTICE_MS);
          }
        });
      }),
      listen("camera-stop-recording", (event) => {
        const requestId = event.payload?.requestId;
        void rec.stop().then((result) => {
          if (!requestId) return;
          emit("camera-recording-saved", { requestId, saved: result.saved, ...(result.error ? { error: result.error } : {}) }).catch(
            logged("[CameraRecorder] Failed to report the saved recording:"),
          );
        });
      }),
      listen("recording-pause-changed", (event) => rec.setPaused(event.payload)),
    ]).then((registered) => {
      if (gone) return registered.forEach((stop) => stop());
      undo.push(...registered);
      const reason = rec.unavailableReason();
      if (reason) rec.fail(`Camera recorder is unavailable: ${reason}`);
      else void emit("camera-recorder-ready").catch(logged("[CameraRecorder] Failed to report readiness:"));
    }, logged("[CameraRecorder] Failed to register recorder events:"));
    return () => {
      gone = true;
      undo.forEach((stop) => stop());
    };
  }, [stream]);

  const close = () => {
    source.current?.dispose();
    invoke("close_camera_window").catch(() => currentWindow().close().catch(logged("Failed to close the camera window:")));
  };

  const startResize = (event: React.PointerEvent) => {
    event.stopPropagation();
    event.preventDefault();
    const start = { x: event.screenX, y: event.screenY, side: window.innerWidth };
    const move = (e: PointerEvent) => {
      const side = Math.max(MIN_CAMERA_SIDE, Math.round(start.side + Math.max(e.screenX - start.x, e.screenY - start.y)));
      void currentWindow().setSize(side, side).catch(logged("Failed to resize the camera window:"));
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const idle = recorderStatus === "idle";
  return (
    <div
      data-screen="camera"
      className="group relative h-full w-full overflow-hidden rounded-2xl bg-black text-white select-none"
      onMouseDown={(event) => {
        if (event.button !== 0 || (event.target as HTMLElement).closest("button,input,[data-grip]") || !isInsideShell()) return;
        currentWindow().startDragging().catch(logged("Failed to start dragging:"));
      }}
    >
      <video ref={video} data-testid="camera-preview" muted playsInline autoPlay className="h-full w-full object-cover" style={{ transform: `scaleX(-1) scale(${zoom})` }} />
      {status !== "active" && (
        <div className="absolute inset-0 flex flex-col items-center justify-center gap-2 bg-black/70 text-sm">
          {status === "loading" ? (
            <>
              <span className="h-6 w-6 animate-spin rounded-full border-2 border-white/40 border-t-white" />
              <span>{t("cameraWindow.opening")}</span>
            </>
          ) : (
            <>
              <span className="text-2xl">⚠</span>
              <span>{t("cameraWindow.unavailable")}</span>
            </>
          )}
        </div>
      )}
      {recorderStatus === "recording" && <span className="absolute top-2 left-2 rounded bg-red-600 px-2 text-xs font-bold">{t("cameraWindow.recording")}</span>}
      {recorderStatus === "saving" && <span className="absolute top-2 left-2 rounded bg-amber-500 px-2 text-xs font-bold">{t("cameraWindow.saving")}</span>}
      {notice && <div className="absolute inset-x-2 bottom-10 rounded bg-black/70 p-1 text-center text-xs">{notice}</div>}
      <div className="absolute inset-x-0 top-0 hidden items-start justify-end p-2 group-hover:flex">
        <button
          type="button"
          className="studio-control flex h-7 w-7 items-center justify-center rounded-full bg-black/60 disabled:opacity-40"
          aria-label={idle ? t("cameraWindow.close") : t("cameraWindow.cannotClose")}
          title={idle ? t("cameraWindow.close") : t("cameraWindow.cannotClose")}
          disabled={!idle}
          onClick={close}
        >
          ×
        </button>
      </div>
      <label className="absolute inset-x-2 bottom-2 hidden items-center gap-1 text-xs group-hover:flex">
        <span>📷</span>
        <input type="range" min={1} max={3} step={0.05} value={zoom} onChange={(event) => setZoom(Number(event.target.value))} className="flex-1" />
        <span className="tabular-nums">{`${zoom.toFixed(1)}x`}</span>
      </label>
      <span data-grip className="absolute right-0 bottom-0 h-4 w-4 cursor-nwse-resize" onPointerDown={startResize} />
    </div>
  );
}
