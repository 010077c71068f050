// The editing document of one project: every setting the user makes in the editor, with its defaults, and how
// a stored copy is laid over those defaults when the project opens.
import { DEFAULT_WALLPAPER_URL } from "./default_wallpaper";

export type AspectRatio = "source" | "16:9" | "9:16" | "1:1" | "4:5";
export type Resolution = "480p" | "720p" | "1080p" | "4k" | "source";
export type BackgroundKind = "image" | "gradient" | "solid" | "blur" | "none";

export interface MsRange {
  startMs: number;
  endMs: number;
}

export interface SpeedPiece extends MsRange {
  rate: number;
}

export interface CropRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface ExportState {
  trim: MsRange;
  timeline: { cutsMs: number[]; removedSegments: MsRange[]; speedSegments: SpeedPiece[] };
  canvas: { aspectRatio: AspectRatio; resolution: Resolution; width: number; height: number; crop: CropRect };
  background: {
    kind: BackgroundKind;
    color: string;
    imageDataUrl?: string;
    gradient?: string;
    gradientAnimated: boolean;
    gradientSpeed: number;
    imageFit: "cover" | "contain";
    blurAmount?: number;
    dimAmount?: number;
  };
  layout: {
    motionBlur: boolean;
    motionBlurStrength: number;
    padding: number;
    cornerRadius: number;
    shadow: "none" | "soft" | "strong";
    shadowIntensity: number;
    scale: number;
  };
  cursor: {
    visible: boolean;
    scale: number;
    smoothing: number;
    hideWhenIdle: boolean;
    clickEffect: boolean;
    clickSound: boolean;
    showShortcuts: boolean;
  };
  export: { format: "mp4" | "gif"; fps: 30 | 60; quality: "standard" | "high" | "best" };
  camera: { enabled: boolean; x: number; y: number; scale: number; radius: number };
  subtitles: {
    enabled: boolean;
    preset: "clean" | "outline" | "boxed";
    fontFamily: "sans" | "serif";
    fontWeight: 500 | 700 | 900;
    color: string;
    fontSize: number;
    position: number;
    lineHeight: number;
    letterSpacing: number;
    maxLines: 1 | 2 | 3;
    maxWidth: number;
  };
}

// What the project file keeps as its editor state.
export interface EditorState {
  exportState: ExportState;
  volume: number;
}

export const DEFAULT_VOLUME = 5;
export const MAX_VOLUME = 10;

export function newExportState(durationSeconds: number, sourceWidth = 1920, sourceHeight = 1080): ExportState {
  const duration = Number.isFinite(durationSeconds) ? durationSeconds : 0;
  return {
    trim: { startMs: 0, endMs: Math.max(0, duration * 1000) },
    timeline: { cutsMs: [], removedSegments: [], speedSegments: [] },
    canvas: {
      aspectRatio: "source",
      resolution: "1080p",
      width: sourceWidth,
      height: sourceHeight,
      crop: { x: 0, y: 0, width: 1, height: 1 },
    },
    background: {
      kind: "image",
      color: "#000000",
      imageDataUrl: DEFAULT_WALLPAPER_URL,
      gradientAnimated: false,
      gradientSpeed: 0.15,
      imageFit: "cover",
    },
    layout: { motionBlur: false, motionBlurStrength: 0.35, padding: 0.05, cornerRadius: 12, shadow: "none", shadowIntensity: 0, scale: 1 },
    cursor: { visible: true, scale: 1.5, smoothing: 0.65, hideWhenIdle: true, clickEffect: true, clickSound: false, showShortcuts: true },
    export: { format: "mp4", fps: 30, quality: "high" },
    camera: { enabled: true, x: 0.75, y: 0.7, scale: 0.18, radius: 0.08 },
    subtitles: {
      enabled: true,
      preset: "outline",
      fontFamily: "sans",
      fontWeight: 700,
      color: "#FFFFFF",
      fontSize: 52,
      position: 0.84,
      lineHeight: 1.18,
      letterSpacing: 0,
      maxLines: 2,
      maxWidth: 0.86,
    },
  };
}

type Plain = Record<string, unknown>;

export function isPlainObject(value: unknown): value is Plain {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

function over<T extends object>(defaults: T, stored: unknown): T {
  return isPlainObject(stored) ? ({ ...defaults, ...stored } as T) : { ...defaults };
}

function clampOr(value: unknown, lo: number, hi: number, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? Math.min(hi, Math.max(lo, value)) : fallback;
}

function oneOf<T>(value: unknown, allowed: readonly T[], fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}

const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

function mergeSubtitles(defaults: ExportState["subtitles"], stored: unknown): ExportState["subtitles"] {
  const laid = over(defaults, stored) as ExportState["subtitles"] & Plain;
  return {
    ...laid,
    fontFamily: oneOf(laid.fontFamily, ["sans", "serif"] as const, defaults.fontFamily),
    fontWeight: oneOf(laid.fontWeight, [500, 700, 900] as const, defaults.fontWeight),
    maxLines: oneOf(laid.maxLines, [1, 2, 3] as const, defaults.maxLines),
    color: typeof laid.color === "string" && HEX_COLOUR.test(laid.color) ? laid.color.toUpperCase() : defaults.color,
    fontSize: clampOr(laid.fontSize, 32, 80, defaults.fontSize),
    position: clampOr(laid.position, 0.55, 0.92, defaults.position),
    lineHeight: clampOr(laid.lineHeight, 0.9, 1.6, defaults.lineHeight),
    letterSpacing: clampOr(laid.letterSpacing, -0.04, 0.2, defaults.letterSpacing),
    maxWidth: clampOr(laid.maxWidth, 0.55, 0.94, defaults.maxWidth),
  };
}

export function clampVolume(value: unknown): number {
  return clampOr(value, 0, MAX_VOLUME, DEFAULT_VOLUME);
}

// A stored editor state laid over the defaults section by section; anything unreadable gives the defaults.
export function loadEditorState(stored: unknown, defaults: ExportState): EditorState {
  if (!isPlainObject(stored)) return { exportState: structuredClone(defaults), volume: DEFAULT_VOLUME };
  const base = structuredClone(defaults);
  const saved: Plain = isPlainObject(stored.exportState) ? stored.exportState : {};
  const storedCanvas = isPlainObject(saved.canvas) ? saved.canvas : undefined;
  const exportState: ExportState = {
    ...base,
    ...(saved as Partial<ExportState>),
    trim: over(base.trim, saved.trim),
    timeline: over(base.timeline, saved.timeline),
    layout: over(base.layout, saved.layout),
    cursor: over(base.cursor, saved.cursor),
    export: over(base.export, saved.export),
    camera: over(base.camera, saved.camera),
    canvas: { ...over(base.canvas, storedCanvas), crop: over(base.canvas.crop, storedCanvas?.crop) },
    background: over(base.background, saved.background),
    subtitles: mergeSubtitles(base.subtitles, saved.subtitles),
  };
  return { exportState, volume: clampVolume(stored.volume) };
}

export function editorStateToSave(document: ExportState, volume: number): EditorState {
  return { exportState: document, volume: clampVolume(volume) };
}
