// Events that one page emits to every window (the windows talk to each other only through these and local
// storage). The program's own events are generated into commands.ts; these are the pages' own.
import type { ProgramEvents } from "./commands";

export type CameraCaptureTarget = "display" | "window" | "area";

export interface CropRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface PageEvents {
  "camera-start-recording": { outputDir: string; captureTarget: CameraCaptureTarget };
  "camera-stop-recording": { requestId: string };
  "camera-recording-saved": { requestId: string; saved: boolean; error?: string };
  "camera-recorder-ready": null;
  "camera-recorder-not-ready": null;
  "camera-recorder-error": { message: string };
  "crop-updated": CropRect;
  "recording-finalization-failed": null;
}

export const PAGE_EVENT_NAMES = [
  "camera-start-recording",
  "camera-stop-recording",
  "camera-recording-saved",
  "camera-recorder-ready",
  "camera-recorder-not-ready",
  "camera-recorder-error",
  "crop-updated",
  "recording-finalization-failed",
] as const satisfies readonly (keyof PageEvents)[];

// Everything a page may listen for: the program's events and the pages' own.
export type AppEvents = ProgramEvents & PageEvents;
export type AppEventName = keyof AppEvents;
export type PageEventName = keyof PageEvents;
