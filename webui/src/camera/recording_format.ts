// The camera file's format: the first type the webview's media recorder supports, in this order.
export const CAMERA_RECORDING_TYPES = ["video/mp4;codecs=h264", "video/mp4;codecs=avc1.42E01E", "video/mp4", "video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm"] as const;

export const CAMERA_BITS_PER_SECOND = 2_500_000;
export const CAMERA_CHUNK_MS = 1000;

export type CameraContainer = "mp4" | "webm";

export interface RecordingFormat {
  mimeType: string;
  container: CameraContainer;
}

export interface RecorderSupport {
  available: boolean; // the webview has a media recorder at all
  isTypeSupported(type: string): boolean;
}

// The chosen format, or the reason why there is none.
export function chooseRecordingFormat(support: RecorderSupport): RecordingFormat | { unavailable: string } {
  if (!support.available) return { unavailable: "MediaRecorder is unavailable" };
  const type = CAMERA_RECORDING_TYPES.find((t) => support.isTypeSupported(t));
  if (!type) return { unavailable: "No supported camera recording format is available" };
  return { mimeType: type, container: type.includes("mp4") ? "mp4" : "webm" };
}
