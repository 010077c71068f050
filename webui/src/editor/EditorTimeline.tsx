import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { MsRange } from "./export_state";
import { normaliseZoomSegment, type ZoomSegment } from "./zoom_segments";
import { clockText, timelineTicks } from "./time_text";
import { limitTrimEnd, limitTrimStart } from "./timeline_edits";
import { useUiStrings } from "../i18n/UiStrings";
import { translate, type Translate } from "../i18n/lookup";

export type ZoomStatus = "idle" | "loading" | "ready" | "error";

export interface TimelinePiece extends MsRange {
  removed: boolean;
  removable: boolean;
  rate: number;
}

// How long the kept pieces play, each at its own speed: the length of what the export writes.
export function playedLengthMs(pieces: readonly TimelinePiece[]): number {
  return pieces.reduce((sum, p) => (p.removed ? sum : sum + (p.endMs - p.startMs) / (p.rate > 0 ? p.rate : 1)), 0);
}

// The clip's speed when every kept piece plays at the same one; null when they differ.
export function commonRate(pieces: readonly TimelinePiece[]): number | null {
  const rates = new Set(pieces.filter((p) => !p.removed).map((p) => p.rate));
  return rates.size === 1 ? [...rates][0]! : null;
}

const rateText = (rate: number) => `${rate}×`;

export interface EditorTimelineProps {
  durationMs: number;
  currentTimeMs: number;
  trimStartMs: number;
  trimEndMs: number;
  onTrimStart(ms: number): void;
  onTrimEnd(ms: number): void;
  segments: ZoomSegment[];
  onSegmentsChange(segments: ZoomSegment[]): void;
  selectedId: string | null;
  onSelect(id: string | null): void;
  autoZoom: boolean;
  zoomStatus: ZoomStatus;
  zoomError: string | null;
  onRegenerate(): void;
  cutMode: boolean;
  pieces: TimelinePiece[];
  onCut(ms: number): void;
  onRemovePiece(piece: MsRange): void;
  onSeek(seconds: number): void;
  // The recording's sound level along its length (peaks, 0..1); null while unknown, empty without sound.
  levels: readonly number[] | null;
}

export const MIN_BAR_PERCENT = 0.4;
export const LABEL_MIN_PERCENT = 5;
// The lowest bar still shows where the recording is silent.
const MIN_BAR_HEIGHT = 0.04;
// The bars span this many decibels below full scale, so quiet speech shows as well as loud sound.
export const LEVEL_RANGE_DB = 60;

// A peak (0..1 of full scale) as a bar's height (0..1) on a decibel scale.
export function levelHeight(peak: number): number {
  if (!(peak > 0)) return MIN_BAR_HEIGHT;
  const db = 20 * Math.log10(Math.min(1, peak));
  return Math.max(MIN_BAR_HEIGHT, 1 + db / LEVEL_RANGE_DB);
}
const SCISSORS =
  "data:image/svg+xml," +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32"><g fill="none" stroke="white" stroke-width="2"><circle cx="8" cy="9" r="4"/><circle cx="8" cy="23" r="4"/><path d="M11 11 28 16M11 21 28 16"/></g></svg>',
  );
export const SCISSORS_CURSOR = `url("${SCISSORS}") 28 16, crosshair`;

type Drag = { kind: "seek" } | { kind: "trim-start" } | { kind: "trim-end" } | { kind: "zoom-body" | "zoom-start" | "zoom-end"; id: string; originX: number; original: ZoomSegment };

const pct = (part: number, whole: number) => (whole > 0 ? Math.min(100, Math.max(0, (part / whole) * 100)) : 0);

const english: Translate = (key, params) => translate("en", key, params);

export function zoomStatusText(props: Pick<EditorTimelineProps, "zoomStatus" | "zoomError" | "autoZoom" | "segments">, t: Translate = english): string | null {
  if (props.zoomStatus === "loading") return t("timeline.analyzing");
  if (props.zoomStatus === "error") return props.zoomError || t("timeline.failed");
  if (!props.autoZoom) return t("timeline.off");
  if (props.zoomStatus === "ready" && props.segments.length === 0) return t("timeline.noEvents");
  return null;
}

// The editor's time line: trim handles, cuts and pieces, the playhead, and the track of zoom segments.
export function EditorTimeline(props: EditorTimelineProps) {
  const { t } = useUiStrings();
  const track = useRef<HTMLDivElement>(null);
  const zoomTrack = useRef<HTMLDivElement>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [pointerPct, setPointerPct] = useState<number | null>(null);
  const [popover, setPopover] = useState<MsRange | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const durationSec = props.durationMs / 1000;

  const timeAt = (clientX: number, element: HTMLElement | null): number => {
    const box = element?.getBoundingClientRect();
    if (!box || box.width <= 0) return 0;
    return (Math.min(Math.max(clientX - box.left, 0), box.width) / box.width) * latest.current.durationMs;
  };

  useEffect(() => {
    if (!drag) return;
    const move = (event: PointerEvent) => {
      const p = latest.current;
      if (drag.kind === "seek") p.onSeek(timeAt(event.clientX, track.current) / 1000);
      else if (drag.kind === "trim-start" || drag.kind === "trim-end") {
        const at = timeAt(event.clientX, track.current);
        if (drag.kind === "trim-start") p.onTrimStart(limitTrimStart(at, p.trimEndMs));
        else p.onTrimEnd(limitTrimEnd(at, p.trimStartMs, p.durationMs));
      } else {
        const width = zoomTrack.current?.getBoundingClientRect().width ?? 0;
        if (width <= 0) return;
        const shift = ((event.clientX - drag.originX) / width) * (p.durationMs / 1000);
        const o = drag.original;
        const moved =
          drag.kind === "zoom-body"
            ? { ...o, start: o.start + shift, end: o.end + shift }
            : drag.kind === "zoom-start"
              ? { ...o, start: Math.min(o.start + shift, o.end) }
              : { ...o, end: Math.max(o.end + shift, o.start) };
        const edited = normaliseZoomSegment({ ...moved, edited: true }, p.durationMs / 1000);
        p.onSegmentsChange(p.segments.map((s) => (s.id === drag.id ? edited : s)));
      }
    };
    const end = () => setDrag(null);
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", end);
    window.addEventListener("pointercancel", end);
    return () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", end);
      window.removeEventListener("pointercancel", end);
    };
  }, [drag]);

  useEffect(() => {
    if (!popover) return;
    const close = (event: Event) => {
      if (event instanceof KeyboardEvent && event.key !== "Escape") return;
      if (event.type === "pointerdown" && (event.target as Element | null)?.closest?.("[data-popover]")) return;
      setPopover(null);
    };
    window.addEventListener("pointerdown", close);
    window.addEventListener("keydown", close);
    return () => {
      window.removeEventListener("pointerdown", close);
      window.removeEventListener("keydown", close);
    };
  }, [popover]);

  const pressTrack = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const at = timeAt(event.clientX, track.current);
    if (props.cutMode) {
      props.onCut(at);
      return;
    }
    props.onSeek(at / 1000);
    setDrag({ kind: "seek" });
  };

  const pressHandle = (kind: "trim-start" | "trim-end") => (event: ReactPointerEvent) => {
    if (props.cutMode || event.button !== 0) return;
    event.stopPropagation();
    setDrag(kind === "trim-start" ? { kind: "trim-start" } : { kind: "trim-end" });
  };

  const pressZoom = (segment: ZoomSegment, kind: "zoom-body" | "zoom-start" | "zoom-end") => (event: ReactPointerEvent) => {
    if (event.button !== 0) return;
    event.stopPropagation();
    props.onSelect(segment.id);
    if (kind === "zoom-body") props.onSeek(segment.start);
    setDrag({ kind, id: segment.id, originX: event.clientX, original: segment });
  };

  const status = zoomStatusText(props, t);
  const trimPct = [pct(props.trimStartMs, props.durationMs), pct(props.trimEndMs, props.durationMs)];
  const played = props.pieces.length > 0 ? playedLengthMs(props.pieces) : props.trimEndMs - props.trimStartMs;
  const rate = props.pieces.length > 0 ? commonRate(props.pieces) : 1;
  const clipLabel = t("editor.clipLength", { length: clockText(played / 1000) }) + (rate === null ? "" : ` · ${rateText(rate)}`);

  return (
    <div data-timeline className="studio-timeline select-none px-4 py-2 text-xs text-white">
      <div className="mb-1 flex items-center gap-3">
        <span className="opacity-70">{t("timeline.visible")}</span>
        <span data-trim-label className="whitespace-nowrap opacity-80">
          {clipLabel}
        </span>
        {status !== null && <span data-zoom-status>{status}</span>}
        {props.zoomStatus === "error" && (
          <button type="button" className="studio-control rounded px-2" onClick={props.onRegenerate}>
            {t("common.retry")}
          </button>
        )}
        <button
          type="button"
          className="studio-control ml-auto rounded px-2 py-0.5"
          aria-label={t("timeline.deleteAllZooms")}
          disabled={props.segments.length === 0 || props.zoomStatus === "loading"}
          onClick={() => {
            props.onSelect(null);
            props.onSegmentsChange([]);
          }}
        >
          {t("timeline.clearZooms")}
        </button>
        <button
          type="button"
          data-delete-zoom
          className="studio-control rounded px-2 py-0.5"
          disabled={props.selectedId === null}
          onClick={() => {
            props.onSegmentsChange(props.segments.filter((s) => s.id !== props.selectedId));
            props.onSelect(null);
          }}
        >
          {t("common.delete")}
        </button>
      </div>
      <div className="relative h-4">
        {timelineTicks(durationSec).map((tick) => (
          <span key={tick.value} data-tick={tick.value} className="absolute top-0 -translate-x-1/2 opacity-60" style={{ left: `${pct(tick.value, durationSec)}%` }}>
            {tick.label ?? "·"}
          </span>
        ))}
      </div>
      <div
        ref={track}
        data-clip-track
        className="relative h-14 rounded-md bg-white/5"
        style={{ cursor: props.cutMode ? SCISSORS_CURSOR : "pointer" }}
        onPointerDown={pressTrack}
        onPointerMove={(e) => props.cutMode && setPointerPct(pct(timeAt(e.clientX, track.current), props.durationMs))}
        onPointerLeave={() => setPointerPct(null)}
      >
        <div data-waveform className="pointer-events-none absolute inset-0 flex items-center px-1">
          {(props.levels ?? []).map((level, i, all) => {
            const inside = ((i + 0.5) / all.length) * 100 >= trimPct[0] && ((i + 0.5) / all.length) * 100 <= trimPct[1];
            const height = levelHeight(level) * 90;
            return <span key={i} data-level={level} className={`flex-1 ${inside ? "bg-cyan-200/60" : "bg-white/15"}`} style={{ height: `${height}%` }} />;
          })}
        </div>
        <div className="pointer-events-none absolute inset-y-0 left-0 bg-black/50" style={{ width: `${trimPct[0]}%` }} />
        <div className="pointer-events-none absolute inset-y-0 right-0 bg-black/50" style={{ width: `${100 - trimPct[1]}%` }} />
        {props.pieces.map((piece) => (
          <div
            key={`${piece.startMs}-${piece.endMs}`}
            data-piece={`${piece.startMs}-${piece.endMs}`}
            data-removed={piece.removed || undefined}
            className={`absolute inset-y-1 border-x border-white/30 ${piece.removed ? "bg-black/70" : ""}`}
            style={{ left: `${pct(piece.startMs, props.durationMs)}%`, width: `${pct(piece.endMs - piece.startMs, props.durationMs)}%` }}
            onContextMenu={(e) => {
              e.preventDefault();
              setPopover(piece);
            }}
          >
            {piece.removed && <span className="absolute inset-0 flex items-center justify-center opacity-80">{t("timeline.removed")}</span>}
            {!piece.removed && (props.pieces.length > 1 || piece.rate !== 1) && (
              <span data-piece-rate className="pointer-events-none absolute bottom-0.5 left-2 rounded bg-black/60 px-1 tabular-nums">
                {rateText(piece.rate)}
              </span>
            )}
            {piece.removable && (
              <button
                type="button"
                data-remove-piece
                aria-label={t("editor.removePiece")}
                title={t("editor.removePiece")}
                className="studio-control absolute right-0.5 top-0.5 rounded bg-black/50 px-1 leading-none"
                onPointerDown={(e) => e.stopPropagation()}
                onClick={() => props.onRemovePiece(piece)}
              >
                ×
              </button>
            )}
            {popover && popover.startMs === piece.startMs && popover.endMs === piece.endMs && (
              <div data-popover className="absolute left-1/2 top-full z-10 mt-1 -translate-x-1/2 rounded-md bg-slate-900 p-1 shadow-lg" onPointerDown={(e) => e.stopPropagation()}>
                <button
                  type="button"
                  className="studio-control rounded px-2 py-1"
                  disabled={!piece.removable}
                  onClick={() => {
                    setPopover(null);
                    props.onRemovePiece(piece);
                  }}
                >
                  {t("common.remove")}
                </button>
              </div>
            )}
          </div>
        ))}
        <div
          data-trim-handle="start"
          aria-label={t("timeline.trimStart")}
          className="absolute inset-y-0 w-2 -translate-x-1/2 cursor-ew-resize rounded bg-cyan-300"
          style={{ left: `${trimPct[0]}%` }}
          onPointerDown={pressHandle("trim-start")}
        />
        <div
          data-trim-handle="end"
          aria-label={t("timeline.trimEnd")}
          className="absolute inset-y-0 w-2 -translate-x-1/2 cursor-ew-resize rounded bg-cyan-300"
          style={{ left: `${trimPct[1]}%` }}
          onPointerDown={pressHandle("trim-end")}
        />
        {props.cutMode && pointerPct !== null && <div className="pointer-events-none absolute inset-y-0 w-px bg-red-400" style={{ left: `${pointerPct}%` }} />}
        <div data-playhead className="pointer-events-none absolute -inset-y-1 w-0.5 bg-white" style={{ left: `${pct(props.currentTimeMs, props.durationMs)}%` }} />
      </div>
      <div
        ref={zoomTrack}
        data-zoom-track
        className="relative mt-2 h-8 rounded-md bg-white/5"
        onPointerDown={(e) => {
          if (e.button !== 0) return;
          props.onSelect(null);
          props.onSeek(timeAt(e.clientX, zoomTrack.current) / 1000);
        }}
      >
        {props.segments.map((segment) => {
          const left = pct(segment.start, durationSec);
          const width = Math.max(MIN_BAR_PERCENT, pct(segment.end - segment.start, durationSec));
          const selected = segment.id === props.selectedId;
          const tooltip = `${segment.source === "manual" ? t("timeline.manual") : t("timeline.click")} · ${clockText(segment.start)}-${clockText(segment.end)}`;
          return (
            <div
              key={segment.id}
              data-zoom={segment.id}
              data-selected={selected || undefined}
              title={tooltip}
              className={`absolute inset-y-0.5 cursor-grab overflow-hidden rounded ${selected ? "bg-violet-400/80 ring-2 ring-white" : "bg-violet-400/50"}`}
              style={{ left: `${left}%`, width: `${width}%` }}
              onPointerDown={pressZoom(segment, "zoom-body")}
            >
              <span data-edge="start" className="absolute inset-y-0 left-0 w-1.5 cursor-ew-resize bg-white/40" onPointerDown={pressZoom(segment, "zoom-start")} />
              {width >= LABEL_MIN_PERCENT && (
                <span className="pointer-events-none absolute inset-0 flex items-center justify-center whitespace-nowrap">
                  {`${t("timeline.zoom")} ${segment.zoomLevel.toFixed(1)}× ${segment.source === "manual" ? t("timeline.manual") : t("timeline.auto")}`}
                </span>
              )}
              <span data-edge="end" className="absolute inset-y-0 right-0 w-1.5 cursor-ew-resize bg-white/40" onPointerDown={pressZoom(segment, "zoom-end")} />
            </div>
          );
        })}
      </div>
    </div>
  );
}
