// The hand-over to the crop window: the session it edits lies in local storage, and its changes come back as
// `crop-updated` events.
import { invoke } from "../shell/bridge";
import type { RecordingMetadata } from "../shell/commands";
import type { CropRect } from "./export_state";

export const CROP_SESSION_KEY = "vs_crop_session";

export interface CropSession {
  recordingPath: string;
  // The finished video as the back end named it; null until the editor had its answer, and in a session
  // stored before the editor handed the path over.
  videoPath: string | null;
  crop: CropRect;
  aspectRatio: number;
}

export function cropSessionFor(recordingPath: string, videoPath: string | null, crop: CropRect, metadata: RecordingMetadata | null): CropSession {
  const aspectRatio = metadata && metadata.screen_width > 0 && metadata.screen_height > 0 ? metadata.screen_width / metadata.screen_height : 16 / 9;
  return { recordingPath, videoPath, crop, aspectRatio };
}

// The session the editor left; null when there is none or it does not read.
export function readCropSession(): CropSession | null {
  try {
    const value = JSON.parse(localStorage.getItem(CROP_SESSION_KEY) ?? "null");
    if (value === null || typeof value !== "object" || typeof value.recordingPath !== "string") return null;
    return {
      recordingPath: value.recordingPath,
      videoPath: typeof value.videoPath === "string" && value.videoPath ? value.videoPath : null,
      crop: value.crop && typeof value.crop === "object" ? value.crop : { x: 0, y: 0, width: 1, height: 1 },
      aspectRatio: typeof value.aspectRatio === "number" && Number.isFinite(value.aspectRatio) ? value.aspectRatio : 0,
    };
  } catch {
    return null;
  }
}

export function openCropWindow(recordingPath: string, videoPath: string | null, crop: CropRect, metadata: RecordingMetadata | null): void {
  localStorage.setItem(CROP_SESSION_KEY, JSON.stringify(cropSessionFor(recordingPath, videoPath, crop, metadata)));
  invoke("open_crop_window").catch((error) => console.error("Failed to open crop window:", error));
}
