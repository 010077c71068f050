import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { invoke, toAssetUrl } from "../shell/bridge";
import type { CameraPathSample, ExportStyleConfig, RecordingMetadata } from "../shell/commands";
import type { ZoomSegment } from "../editor/zoom_segments";
import { CursorShape } from "./CursorShape";
import { motionBlurOptions, previewFrame, previewTracks, trailCopies, TRAIL_COPIES, type CursorOptions, type PreviewFrame } from "./preview_frame";
import {
  CURSOR_BOX_PX,
  CURSOR_HOTSPOT,
  colourCss,
  cropBox,
  viewCentre,
  fitBox,
  frameShadow,
  gradientCss,
  gradientLayout,
  paddingPercent,
  pictureCornerRadius,
  pictureTransform,
} from "./preview_geometry";
import { loadFrameEventsWithRetry, PLAYBACK_RETRIES, PLAYBACK_RETRY_MS, waitForFile } from "./preview_loading";
import type { Rgb } from "./style_config";
import type { TranscriptDocument } from "../shell/commands";
import type { ExportState } from "../editor/export_state";
import { activeSubtitleAt, subtitleCss } from "./subtitles";
import { clickToSound, playClickTone } from "./click_sound";
import { blurCanvasCap, drawZoomBlur, zoomBlurAt } from "./zoom_blur";
import { SEEK_NUDGE_S, StallWatch } from "./stall_watch";
import { audioGainOfVolume } from "../export_rules/audio_gain";
import { useUiStrings } from "../i18n/UiStrings";

export interface PreviewHandle {
  seek(seconds: number): void;
}

export interface PreviewPlayerProps {
  projectPath: string;
  // The finished video as the back end named it; null until it answered.
  videoPath: string | null;
  metadata: RecordingMetadata | null;
  style: ExportStyleConfig;
  // The exported frame's size: its ratio shapes the box, its shorter side scales the picture's corners.
  output: { width: number; height: number };
  cameraPath: CameraPathSample[];
  selectedSegment: ZoomSegment | null;
  onAddZoom(at: { time: number; x: number; y: number }): void;
  // A right click on the picture: the zoom at that time goes.
  onZoomOut(time: number): void;
  onMoveFocus(x: number, y: number): void;
  isPlaying: boolean;
  onPlayingChange(playing: boolean): void;
  onTime(seconds: number): void;
  onDuration(seconds: number): void;
  isFinalizing: boolean;
  cursor: CursorOptions;
  volume: number;
  playbackRate: number;
  handle: RefObject<PreviewHandle | null>;
  transcript: TranscriptDocument | null;
  subtitles: ExportState["subtitles"];
}

// The longest a play waits for the seek under way to end.
const SEEK_WAIT_MS = 1000;

const wait = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

// The element's time as the clock may show it: null while it is not a number, never past a known length
// (the webview reports an endless length for a fragmented file until it has read it all).
export function shownTime(element: Pick<HTMLVideoElement, "currentTime" | "duration">): number | null {
  const time = element.currentTime;
  if (!Number.isFinite(time)) return null;
  const end = Number.isFinite(element.duration) && element.duration > 0 ? element.duration : Infinity;
  return Math.min(Math.max(0, time), end);
}
type FileState = "checking" | "ready" | "missing";

// readyState from which the element knows its length and can seek.
const HAVE_METADATA = 1;

// A paused video is sought to where it stopped. While the webview's media pipeline gets ready to play again
// (on a busy machine for seconds) it reports its last seek's target as the time, and a stall recovery seeks
// there: without this that was where the video was first loaded, so Play after a pause sent the picture and
// the clock back to the start and kept them there.
function pinPausedTime(element: HTMLVideoElement): void {
  const time = element.currentTime + SEEK_NUDGE_S;
  const end = Number.isFinite(element.duration) ? element.duration : Infinity;
  if (element.readyState >= HAVE_METADATA && !element.seeking && !element.ended && Number.isFinite(time) && time < end) element.currentTime = time;
}

// The recording as it will be exported: framed on its background, cropped and zoomed along the camera path,
// with the smoothed cursor, click rings and shortcut labels drawn from the export's rules every frame.
export function PreviewPlayer(props: PreviewPlayerProps) {
  const { t } = useUiStrings();
  const video = useRef<HTMLVideoElement>(null);
  const picture = useRef<HTMLDivElement>(null);
  const cursorBox = useRef<HTMLDivElement>(null);
  const ring = useRef<HTMLDivElement>(null);
  const label = useRef<HTMLDivElement>(null);
  const subtitle = useRef<HTMLDivElement>(null);
  const blurCanvas = useRef<HTMLCanvasElement>(null);
  const stage = useRef<HTMLDivElement>(null);
  const audio = useRef<{ context: AudioContext; gain: GainNode } | null>(null);
  const clickContext = useRef<AudioContext | null>(null);
  const stallWatch = useRef(new StallWatch());
  const [buffering, setBuffering] = useState(false);
  const bufferingShown = useRef(false);
  const [fileState, setFileState] = useState<FileState>("checking");
  const [reload, setReload] = useState(0);
  const [version, setVersion] = useState(0);
  const [frameEvents, setFrameEvents] = useState<RecordingMetadata["frame_events"] | null>(null);
  const [hover, setHover] = useState<{ x: number; y: number } | null>(null);
  const [box, setBox] = useState({ width: 0, height: 0 });
  const retries = useRef(0);
  // Where a video loaded again resumes (after a stall, an error or a new check of the same file); while it loads
  // its time reads 0, which the clock must not show.
  const resumeAt = useRef<number | null>(null);
  const shownFile = useRef("");
  const lastTime = useRef(0);
  // Keeps the time the video stood at for the next load of the same file (the element may be gone already, as
  // while a recording is finalized): a reload must not send the user back to the start.
  const keepTimeForReload = useCallback(() => {
    const time = video.current?.currentTime || lastTime.current;
    if (resumeAt.current === null && time > 0) resumeAt.current = time;
  }, []);
  const previousT = useRef<number | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const file = props.projectPath ? (props.videoPath ?? "") : "";

  // These three reach the element and the props through refs only: they stay the same across renders.
  const showBuffering = useCallback((shown: boolean) => {
    if (bufferingShown.current === shown) return;
    bufferingShown.current = shown;
    setBuffering(shown);
  }, []);

  // Playing starts again when a seek or a new source interrupted it (the element rejects the play with an
  // AbortError then); any other refusal stops the transport. A play asked for while a seek is still under way
  // (the one at loading, a pause's, the user's) waits for it, at most a second, so the webview's pipeline gets
  // ready once, at the new time, instead of a play racing the seek.
  const startPlayback = useCallback((element: HTMLVideoElement) => {
    const play = () => {
      void audio.current?.context.resume().catch(() => undefined);
      element.play()?.catch((error: unknown) => {
        if (error instanceof DOMException && error.name === "AbortError") {
          if (latest.current.isPlaying && element.isConnected) setTimeout(() => latest.current.isPlaying && element.paused && startPlayback(element), 100);
          return;
        }
        console.error("[Playback] Play failed:", error);
        latest.current.onPlayingChange(false);
      });
    };
    if (!element.seeking) return play();
    const seeked = () => {
      clearTimeout(timer);
      element.removeEventListener("seeked", seeked);
      if (latest.current.isPlaying && element.paused && element.isConnected) play();
    };
    const timer = setTimeout(seeked, SEEK_WAIT_MS);
    element.addEventListener("seeked", seeked);
  }, []);

  // A playing video whose time stands still is set going again (stall_watch.ts says how), and says it is buffering.
  const watchProgress = useCallback(
    (element: HTMLVideoElement) => {
      const action = stallWatch.current.observe({
        now: performance.now(),
        time: element.currentTime,
        duration: element.duration,
        paused: element.paused,
        ended: element.ended,
        seeking: element.seeking,
      });
      if (action.kind === "none") return showBuffering(action.buffering);
      console.warn(`[Playback] ${action.why}`);
      showBuffering(true);
      if (action.kind === "seek") element.currentTime = action.to;
      else if (action.kind === "restart") {
        element.pause();
        startPlayback(element);
      } else {
        resumeAt.current = action.at;
        setVersion((v) => v + 1);
      }
    },
    [showBuffering, startPlayback],
  );

  useEffect(() => {
    console.info("[Playback] preview shown");
    return () => console.info("[Playback] preview gone");
  }, []);

  // The file first; then the video's source carries a counter so a reload never reuses a stale copy.
  useEffect(() => {
    if (!file || props.isFinalizing) return;
    let cancelled = false;
    if (file === shownFile.current) keepTimeForReload();
    else {
      resumeAt.current = null;
      lastTime.current = 0;
    }
    console.info(`[Playback] checking the video ${file}${resumeAt.current === null ? "" : `, to resume at ${resumeAt.current.toFixed(2)} s`}`);
    shownFile.current = file;
    setFileState("checking");
    retries.current = 0;
    void waitForFile(file, { exists: (path) => invoke("path_exists", { path }), wait, cancelled: () => cancelled }).then((found) => {
      if (cancelled) return;
      setFileState(found ? "ready" : "missing");
      if (found) setVersion((v) => v + 1);
    });
    return () => {
      cancelled = true;
    };
  }, [file, props.isFinalizing, reload, keepTimeForReload]);

  // The cursor needs the frame samples; a metadata without them is completed from the store.
  useEffect(() => {
    setFrameEvents(null);
    if (!props.metadata || props.metadata.frame_events.length > 0 || !props.projectPath) return;
    let cancelled = false;
    void loadFrameEventsWithRetry(() => invoke("load_frame_events", { outputDir: props.projectPath }), { wait, cancelled: () => cancelled }).then(
      (events) => !cancelled && events.length > 0 && setFrameEvents(events),
    );
    return () => {
      cancelled = true;
    };
  }, [props.metadata, props.projectPath]);

  // Only the path's options shape the tracks; the rest is read at each frame.
  const { smoothing, hideWhenIdle } = props.cursor;
  const tracks = useMemo(() => {
    if (!props.metadata) return null;
    const metadata = frameEvents ? { ...props.metadata, frame_events: frameEvents } : props.metadata;
    return previewTracks(metadata, { smoothing, hideWhenIdle });
  }, [props.metadata, frameEvents, smoothing, hideWhenIdle]);

  // Written straight into the elements' styles: a frame never re-renders the screen.
  const paint = useCallback(() => {
    const element = video.current;
    if (!element) return;
    const p = latest.current;
    let frame: PreviewFrame;
    // Read before any style is written, so the frame costs one layout at most.
    const pictureWidth = picture.current?.clientWidth ?? 0;
    const pictureHeight = picture.current?.clientHeight ?? 0;
    try {
      frame = previewFrame(tracks, p.cameraPath, p.cursor, element.currentTime, motionBlurOptions(p.style));
    } catch (error) {
      console.error("Cursor update failed:", error);
      return;
    }
    if (picture.current) picture.current.style.transform = pictureTransform(frame.zoom, p.style);
    const canvas = blurCanvas.current;
    if (canvas) {
      const motion = zoomBlurAt(p.cameraPath, element.currentTime, p.style.motion_blur === true, p.style.motion_blur_strength);
      canvas.style.display = motion && drawZoomBlur(canvas, element, motion, p.style, blurCanvasCap(canvas)) ? "block" : "none";
    }
    if (p.cursor.clickSound && p.isPlaying && tracks) {
      const click = clickToSound(tracks.overlay.clicks, previousT.current, frame.t);
      const context = click ? clickAudio() : null;
      if (click && context) playClickTone(context, click.right, p.volume);
    }
    previousT.current = p.isPlaying ? frame.t : null;
    const c = cursorBox.current;
    if (c) {
      if (frame.cursor) {
        const [hx, hy] = CURSOR_HOTSPOT[frame.cursor.shape] ?? CURSOR_HOTSPOT[0];
        c.style.display = "block";
        c.style.left = `${frame.cursor.x * 100}%`;
        c.style.top = `${frame.cursor.y * 100}%`;
        c.style.opacity = String(frame.cursor.opacity);
        const scale = p.cursor.size / 1.5;
        c.style.transform = `scale(${scale}) translate(${hx}px, ${hy}px)`;
        const shape = String(frame.cursor.shape);
        if (c.dataset.shape !== shape) {
          c.dataset.shape = shape;
          for (const svg of Array.from(c.querySelectorAll<HTMLElement>("[data-shape-svg]"))) svg.style.display = svg.dataset.shapeSvg === shape ? "block" : "none";
        }
        paintTrail(c, trailCopies(frame.trail, pictureWidth, pictureHeight, scale));
      } else {
        c.style.display = "none";
      }
    }
    const r = ring.current;
    if (r) {
      if (frame.ring) {
        r.style.display = "block";
        r.style.left = `${frame.ring.x * 100}%`;
        r.style.top = `${frame.ring.y * 100}%`;
        r.style.width = r.style.height = `${2 * frame.ring.radius * pictureHeight}px`;
        r.style.opacity = String(frame.ring.opacity);
        r.style.borderColor = frame.ring.right ? "#a78bfa" : "white";
        r.style.boxShadow = frame.ring.right ? "0 0 12px rgba(167,139,250,0.48)" : "0 0 12px rgba(255,255,255,0.42)";
      } else {
        r.style.display = "none";
      }
    }
    const sub = subtitle.current;
    if (sub) {
      // Looked up at the video's own time, without the cursor's offset.
      const active = p.subtitles.enabled ? activeSubtitleAt(p.transcript, element.currentTime) : null;
      sub.style.display = active ? "block" : "none";
      if (active && sub.textContent !== active.text) sub.textContent = active.text;
    }
    const l = label.current;
    if (l) {
      if (frame.label) {
        l.style.display = "block";
        l.textContent = frame.label.text;
        l.style.opacity = String(frame.label.opacity);
      } else {
        l.style.display = "none";
      }
    }
  }, [tracks]);

  useEffect(() => {
    paint();
    if (!props.isPlaying) return;
    stallWatch.current.reset(performance.now());
    let handle = requestAnimationFrame(function follow() {
      paint();
      const element = video.current;
      if (element) {
        const time = shownTime(element);
        if (time !== null && resumeAt.current === null) latest.current.onTime(time);
        watchProgress(element);
      }
      handle = requestAnimationFrame(follow);
    });
    return () => {
      cancelAnimationFrame(handle);
      showBuffering(false);
    };
  }, [props.isPlaying, paint, props.cameraPath, props.style, props.cursor, watchProgress, showBuffering]);

  useEffect(() => {
    props.handle.current = {
      seek: (seconds) => {
        if (!video.current) return;
        video.current.currentTime = seconds;
        requestAnimationFrame(paint);
      },
    };
  }, [props.handle, paint]);

  useEffect(() => {
    const element = video.current;
    if (!element || fileState !== "ready") return;
    if (props.isPlaying) {
      if (element.ended) element.currentTime = 0;
      startPlayback(element);
    } else {
      element.pause();
      pinPausedTime(element);
    }
  }, [props.isPlaying, fileState, version, startPlayback]);

  useEffect(() => {
    if (video.current) video.current.playbackRate = props.playbackRate;
  }, [props.playbackRate, version]);

  useEffect(() => {
    const gain = audioGainOfVolume(props.volume);
    const element = video.current;
    if (element && !audio.current && gain > 1 && element.readyState >= 1) bindAudio(element);
    if (audio.current) audio.current.gain.gain.value = gain;
    else if (element) element.volume = Math.min(1, gain);
  }, [props.volume, version]);

  useEffect(() => {
    const element = stage.current;
    if (!element) return;
    const measure = () => setBox(fitBox(latest.current.output.width / latest.current.output.height, element.clientWidth, element.clientHeight));
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [props.output.width, props.output.height]);

  const clickAudio = (): AudioContext | null => {
    if (audio.current) return audio.current.context;
    if (!clickContext.current && typeof AudioContext !== "undefined") clickContext.current = new AudioContext();
    return clickContext.current;
  };

  // The sound through a gain stage, only once the volume goes above the element's own 1 (5 is unity): the
  // webview's media pipeline keeps time badly with its sound drawn off into web audio (the time runs on
  // while paused, and playing stalls after seeks), so at or below unity the element plays its own sound.
  const bindAudio = (element: HTMLVideoElement) => {
    if (audio.current) return;
    console.info("[PERF_UI] preview-audio-graph-started");
    try {
      const context = new AudioContext();
      const source = context.createMediaElementSource(element);
      const gain = context.createGain();
      gain.gain.value = audioGainOfVolume(latest.current.volume);
      source.connect(gain).connect(context.destination);
      audio.current = { context, gain };
      element.dataset.audioGraph = "gain";
      console.info(`[AudioCtx] Bound finalized preview video; state=${context.state}`);
    } catch (error) {
      console.warn("[AudioCtx] Web Audio API failed, fallback to native volume:", error);
      element.dataset.audioGraph = "element";
      element.volume = Math.min(1, audioGainOfVolume(latest.current.volume));
    }
    console.info("[PERF_UI] preview-audio-graph-completed");
  };

  useEffect(
    () => () => {
      void audio.current?.context.close().catch(() => undefined);
      void clickContext.current?.close().catch(() => undefined);
    },
    [],
  );

  const retryPlayback = async () => {
    if (latest.current.isFinalizing || retries.current >= PLAYBACK_RETRIES) return;
    retries.current += 1;
    await wait(PLAYBACK_RETRY_MS);
    try {
      if (await invoke("path_exists", { path: file })) {
        keepTimeForReload();
        setVersion((v) => v + 1);
      }
    } catch (error) {
      console.warn("[Playback] Preview retry failed:", error);
    }
  };

  // The pointer as fractions of the picture (through the current crop and zoom); null outside it.
  const pointAt = (event: ReactPointerEvent<HTMLElement>): { x: number; y: number } | null => {
    const b = event.currentTarget.getBoundingClientRect();
    const fx = (event.clientX - b.left) / Math.max(1, b.width);
    const fy = (event.clientY - b.top) / Math.max(1, b.height);
    if (fx < 0 || fx > 1 || fy < 0 || fy > 1) return null;
    const frame = previewFrame(null, latest.current.cameraPath, latest.current.cursor, video.current?.currentTime ?? 0);
    const { cw, ch } = cropBox(latest.current.style);
    const { px, py, scale } = viewCentre(frame.zoom, latest.current.style);
    const u = px + ((fx - 0.5) * cw) / scale;
    const v = py + ((fy - 0.5) * ch) / scale;
    return { x: Math.min(1, Math.max(0, u)), y: Math.min(1, Math.max(0, v)) };
  };

  const [dragFocus, setDragFocus] = useState(false);
  useEffect(() => {
    if (!dragFocus) return;
    const up = () => setDragFocus(false);
    window.addEventListener("pointerup", up);
    return () => window.removeEventListener("pointerup", up);
  }, [dragFocus]);

  if (!props.projectPath) return <Status text={t("player.noRecording")} />;
  if (props.isFinalizing) return <Status text={t("player.finalizing")} />;
  if (fileState === "missing") {
    return (
      <div data-preview-missing className="flex h-full flex-col items-center justify-center gap-3 text-sm">
        <p>{t("player.unavailable")}</p>
        <button type="button" className="studio-control rounded-md bg-white/15 px-3 py-1" onClick={() => setReload((n) => n + 1)}>
          {t("common.retry")}
        </button>
      </div>
    );
  }

  const s = props.style;
  const background = backgroundCss(s, box.width, box.height, video.current?.currentTime ?? 0);
  const inset = `${paddingPercent(s.padding)}%`;
  const src = fileState === "ready" ? `${toAssetUrl(file)}?v=${version}` : "";

  return (
    <div ref={stage} className="flex h-full w-full flex-col items-center justify-center">
      <div data-preview-box className="relative overflow-hidden" style={{ width: box.width, height: box.height, background, containerType: "size" }}>
        {s.background_kind === "image" && s.image_data_url && (
          <img alt="" src={s.image_data_url} className="absolute inset-0 h-full w-full" style={{ objectFit: s.image_fit === "contain" ? "contain" : "cover" }} />
        )}
        {s.background_kind === "blur" && src && (
          <video
            src={src}
            muted
            loop
            autoPlay
            playsInline
            className="absolute inset-0 h-full w-full object-cover"
            style={{ filter: `blur(${2 + Math.min(1, Math.max(0, s.blur_amount ?? 0.65)) * 28}px) brightness(${1 - (s.dim_amount ?? 0.35)}) saturate(1.1)`, transform: "scale(1.18)" }}
          />
        )}
        <div
          data-preview-frame
          className="absolute overflow-hidden bg-black"
          style={{ inset, borderRadius: pictureCornerRadius(s.corner_radius, props.output), boxShadow: frameShadow(s.shadow, box.height * (1 - (2 * paddingPercent(s.padding)) / 100)) }}
          onContextMenu={(e) => e.preventDefault()}
          onPointerMove={(e) => {
            const at = pointAt(e);
            setHover(at);
            if (dragFocus && at) props.onMoveFocus(at.x, at.y);
          }}
          onPointerLeave={() => setHover(null)}
          onPointerDown={(e) => {
            if (e.button === 2) props.onZoomOut(video.current?.currentTime ?? 0);
            if (e.button !== 0) return;
            const at = pointAt(e);
            if (!at) return;
            if (props.selectedSegment) props.onMoveFocus(at.x, at.y);
            else props.onAddZoom({ time: video.current?.currentTime ?? 0, ...at });
          }}
        >
          <div ref={picture} data-preview-picture className="absolute inset-0 origin-top-left">
            {src ? (
              <video
                ref={video}
                data-preview-video
                src={src}
                className="absolute inset-0 h-full w-full object-fill"
                playsInline
                crossOrigin="anonymous"
                onLoadedMetadata={(e) => {
                  const element = e.currentTarget;
                  const gain = audioGainOfVolume(latest.current.volume);
                  if (gain > 1) bindAudio(element);
                  else element.dataset.audioGraph = "element";
                  element.volume = audio.current ? 1 : Math.min(1, gain);
                  element.muted = false;
                  element.currentTime = resumeAt.current ?? 0.05;
                  console.info(`[Playback] video loaded (${element.src}); starts at ${element.currentTime.toFixed(2)} s`);
                  resumeAt.current = null;
                  if (latest.current.isPlaying) startPlayback(element);
                  if (Number.isFinite(element.duration) && element.duration > 0) latest.current.onDuration(element.duration);
                }}
                onDurationChange={(e) => {
                  const length = e.currentTarget.duration;
                  if (Number.isFinite(length) && length > 0) latest.current.onDuration(length);
                }}
                onTimeUpdate={(e) => {
                  if (resumeAt.current === null) lastTime.current = e.currentTarget.currentTime;
                }}
                onPlay={(e) => !latest.current.isPlaying && e.currentTarget.pause()}
                onEnded={() => latest.current.onPlayingChange(false)}
                onSeeked={paint}
                onError={(e) => {
                  if (latest.current.isFinalizing) return;
                  console.error("[Playback] Video error:", e.currentTarget.error?.message ?? "unknown");
                  void retryPlayback();
                }}
              />
            ) : (
              <Status text={t("player.preparing")} />
            )}
            <canvas ref={blurCanvas} data-zoom-blur className="pointer-events-none absolute inset-0 hidden h-full w-full" />
            <div ref={ring} data-click-ring className="pointer-events-none absolute hidden -translate-x-1/2 -translate-y-1/2 rounded-full border-2" />
            <div
              ref={cursorBox}
              data-cursor
              className="pointer-events-none absolute hidden origin-top-left"
              style={{ width: CURSOR_BOX_PX, height: CURSOR_BOX_PX, filter: "drop-shadow(2px 4px 8px rgba(0,0,0,0.8))", transition: "opacity 120ms" }}
            >
              {Array.from({ length: TRAIL_COPIES + 1 }, (_, copy) => (
                <div key={copy} data-cursor-copy={copy} className="absolute inset-0" style={{ display: copy === 0 ? "block" : "none" }}>
                  {[0, 1, 2].map((shape) => (
                    <div key={shape} data-shape-svg={shape} style={{ display: shape === 0 ? "block" : "none" }}>
                      <CursorShape shape={shape} />
                    </div>
                  ))}
                </div>
              ))}
            </div>
          </div>
          {buffering && (
            <div data-buffering className="pointer-events-none absolute inset-x-0 top-2 z-10 text-center text-xs text-white">
              <span className="rounded bg-black/60 px-2 py-1">{t("editor.buffering")}</span>
            </div>
          )}
          {hover && (
            <div
              data-hover-ring
              className="pointer-events-none absolute h-6 w-6 -translate-x-1/2 -translate-y-1/2 rounded-full border border-white/70"
              style={{ left: `${hover.x * 100}%`, top: `${hover.y * 100}%` }}
            />
          )}
          {props.selectedSegment && (
            <div
              data-focus-handle
              className="absolute h-5 w-5 -translate-x-1/2 -translate-y-1/2 cursor-move rounded-full border-2 border-violet-300 bg-violet-500/40"
              style={{ left: `${props.selectedSegment.x * 100}%`, top: `${props.selectedSegment.y * 100}%` }}
              onPointerDown={(e) => {
                e.stopPropagation();
                setDragFocus(true);
              }}
            />
          )}
        </div>
        <div ref={subtitle} data-subtitle className="pointer-events-none" style={{ ...subtitleCss(props.subtitles), display: "none" }} />
        <div
          ref={label}
          data-shortcut-label
          className="pointer-events-none absolute bottom-[6%] left-1/2 hidden -translate-x-1/2 rounded-lg bg-black/75 px-3 py-1.5 text-sm font-semibold text-white"
        />
      </div>
      <p data-zoom-hint className="mt-2 text-xs opacity-60">
        {t("editor.zoomHint")}
      </p>
    </div>
  );
}

// The cursor's eight blurred copies over it, or none.
function paintTrail(cursorBox: HTMLElement, copies: { dx: number; dy: number; opacity: number }[]) {
  const layers = cursorBox.querySelectorAll<HTMLElement>("[data-cursor-copy]");
  for (let n = 1; n < layers.length; n++) {
    const copy = copies[n - 1];
    const layer = layers[n];
    if (!copy) {
      if (layer.style.display !== "none") layer.style.display = "none";
      continue;
    }
    layer.style.display = "block";
    layer.style.transform = `translate(${copy.dx}px, ${copy.dy}px)`;
    layer.style.opacity = String(copy.opacity);
  }
}

function Status({ text }: { text: string }) {
  return <div className="flex h-full w-full items-center justify-center text-sm opacity-70">{text}</div>;
}

function backgroundCss(s: ExportStyleConfig, width: number, height: number, time: number): string {
  if (s.background_kind === "gradient" && s.gradient_from && s.gradient_to) {
    const layout = gradientLayout(s.gradient_angle ?? 135, width, height, time, s.gradient_speed ?? 0, s.gradient_animated ?? false);
    return gradientCss(s.gradient_from as Rgb, s.gradient_to as Rgb, layout);
  }
  return colourCss(s.background as Rgb);
}
