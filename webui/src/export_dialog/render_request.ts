// The editor's document turned into the export command's request, keys in the order the program reads them,
// times in seconds. The picture's look (`style`, with the wallpaper already inlined as a data: URL) and the
// output size come from the preview's own mapping, so the export draws what the preview shows.
import type {
  CameraPathSample,
  ExportStudioRenderRequest,
  ExportStyleConfigInput,
  SubtitleStyle,
  TranscriptDocument,
} from "../shell/commands";

interface MsRange {
  startMs: number;
  endMs: number;
}

// The parts of the editing document the request reads (the editor's document has these and more).
export interface RenderRequestDocument {
  trim: MsRange;
  timeline: { removedSegments: MsRange[]; speedSegments: (MsRange & { rate: number })[] };
  cursor: {
    visible: boolean;
    scale: number;
    smoothing: number;
    hideWhenIdle: boolean;
    clickEffect: boolean;
    clickSound: boolean;
    showShortcuts: boolean;
  };
  export: { format: "mp4" | "gif"; fps: number; quality: "standard" | "high" | "best" };
  subtitles: {
    enabled: boolean;
    preset: SubtitleStyle["preset"];
    fontFamily: SubtitleStyle["font_family"];
    fontWeight: number;
    color: string;
    fontSize: number;
    position: number;
    lineHeight: number;
    letterSpacing: number;
    maxLines: number;
    maxWidth: number;
  };
}

// The pointer is drawn this many milliseconds ahead, as the preview draws it.
export const CURSOR_SYNC_OFFSET_MS = 35;

export interface RenderRequestInput {
  projectFolder: string;
  outputPath: string;
  outputSize: { width: number; height: number };
  document: RenderRequestDocument;
  style: ExportStyleConfigInput;
  transcript: TranscriptDocument | null;
  cameraPath: CameraPathSample[];
  cursorOffsetMs?: number;
  volume: number;
}

const seconds = (ms: number) => ms / 1000;

export function buildRenderRequest(input: RenderRequestInput): ExportStudioRenderRequest {
  const { document: doc } = input;
  const folder = input.projectFolder.replace(/[\\/]+$/, "");
  const s = doc.subtitles;
  return {
    audio_volume: input.volume,
    input_video: `${folder}/raw.mp4`,
    metadata_path: folder,
    output_path: input.outputPath,
    output_format: doc.export.format,
    output_width: input.outputSize.width,
    output_height: input.outputSize.height,
    render_cursor: doc.cursor.visible,
    cursor_scale: doc.cursor.scale,
    cursor_smoothing: doc.cursor.smoothing,
    cursor_hide_when_idle: doc.cursor.hideWhenIdle,
    click_effect: doc.cursor.clickEffect,
    click_sound: doc.cursor.clickSound,
    show_shortcuts: doc.cursor.showShortcuts,
    camera_path: input.cameraPath.map(({ timestamp, zoom, x, y }) => ({ timestamp, zoom, x, y })),
    cursor_sync_offset: input.cursorOffsetMs ?? CURSOR_SYNC_OFFSET_MS,
    style_config: input.style as ExportStudioRenderRequest["style_config"],
    frame_rate: doc.export.fps,
    export_quality: doc.export.quality,
    trim_start: seconds(doc.trim.startMs),
    trim_end: seconds(doc.trim.endMs),
    removed_segments: doc.timeline.removedSegments.map((r) => ({ start: seconds(r.startMs), end: seconds(r.endMs) })),
    speed_segments: doc.timeline.speedSegments.map((r) => ({
      start: seconds(r.startMs),
      end: seconds(r.endMs),
      rate: r.rate,
    })),
    subtitles: (input.transcript?.segments ?? []).map(({ id, start_ms, end_ms, text }) => ({ id, start_ms, end_ms, text })),
    subtitle_style: {
      enabled: s.enabled,
      preset: s.preset,
      font_family: s.fontFamily,
      font_weight: s.fontWeight,
      color: s.color,
      font_size: s.fontSize,
      position: s.position,
      line_height: s.lineHeight,
      letter_spacing: s.letterSpacing,
      max_lines: s.maxLines,
      max_width: s.maxWidth,
    },
  };
}
