// The hand-over to the crop window: the session it edits lies in local storage, and its changes come back as
// `crop-updated` events.
import { invoke } from "../shell/bridge";
import type { RecordingMetadata } from "../shell/commands";
import type { CropRect } from "./export_state";

export const CROP_SESSION_KEY = "vs_crop_session";

export interface CropSession {
  recordingPath: string;
  crop: CropRect;
  aspectRatio: number;
}

export function cropSessionFor(recordingPath: string, crop: CropRect, metadata: RecordingMetadata | null): CropSession {
  const aspectRatio = metadata && metadata.screen_width > 0 && metadata.screen_height > 0 ? metadata.screen_width / metadata.screen_height : 16 / 9;
  return { recordingPath, crop, aspectRatio };
}

export function openCropWindow(recordingPath: string, crop: CropRect, metadata: RecordingMetadata | null): void {
  localStorage.setItem(CROP_SESSION_KEY, JSON.stringify(cropSessionFor(recordingPath, crop, metadata)));
  invoke("open_crop_window").catch((error) => console.error("Failed to open crop window:", error));
}
