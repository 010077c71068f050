// The editor's document turned into the export command's request, keys in the order the program reads them,
// times in seconds. The picture's look and the output size come from the preview's own mapping, so the export
// draws what the preview shows; the document's wallpaper is expected inlined as a data: URL already.
import type { ExportState } from "../editor/export_state";
import { exportOutputSize, type Size } from "../editor/output_size";
import { exportStyleConfig } from "../preview/style_config";
import { audioGainOfVolume } from "../export_rules/audio_gain";
import type { CameraPathSample, ExportStudioRenderRequest, RecordingMetadata, TranscriptDocument } from "../shell/commands";

// The pointer is drawn this many milliseconds ahead, as the preview draws it.
export const CURSOR_SYNC_OFFSET_MS = 35;

export interface RenderRequestInput {
  projectFolder: string;
  // The finished video as the back end named it.
  inputVideo: string;
  outputPath: string;
  metadata: Pick<RecordingMetadata, "screen_width" | "screen_height"> | null;
  document: ExportState;
  transcript: TranscriptDocument | null;
  cameraPath: CameraPathSample[];
  cursorOffsetMs?: number;
  volume: number;
}

const seconds = (ms: number) => ms / 1000;

// The picture's size: the recording's screen, else the document's canvas, else 1920 × 1080, shaped by the
// aspect ratio and resolution.
export function renderOutputSize(document: ExportState, metadata: RenderRequestInput["metadata"]): Size {
  const width = metadata?.screen_width || document.canvas.width || 1920;
  const height = metadata?.screen_height || document.canvas.height || 1080;
  return exportOutputSize(document.canvas.aspectRatio, document.canvas.resolution, width, height);
}

export function buildRenderRequest(input: RenderRequestInput): ExportStudioRenderRequest {
  const { document: doc } = input;
  const folder = input.projectFolder.replace(/[\\/]+$/, "");
  const size = renderOutputSize(doc, input.metadata);
  const s = doc.subtitles;
  return {
    audio_volume: audioGainOfVolume(input.volume),
    input_video: input.inputVideo,
    metadata_path: folder,
    output_path: input.outputPath,
    output_format: doc.export.format,
    output_width: size.width,
    output_height: size.height,
    render_cursor: doc.cursor.visible,
    cursor_scale: doc.cursor.scale,
    cursor_smoothing: doc.cursor.smoothing,
    cursor_hide_when_idle: doc.cursor.hideWhenIdle,
    click_effect: doc.cursor.clickEffect,
    click_sound: doc.cursor.clickSound,
    show_shortcuts: doc.cursor.showShortcuts,
    camera_path: input.cameraPath.map(({ timestamp, zoom, x, y }) => ({ timestamp, zoom, x, y })),
    cursor_sync_offset: input.cursorOffsetMs ?? CURSOR_SYNC_OFFSET_MS,
    style_config: exportStyleConfig(doc),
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
