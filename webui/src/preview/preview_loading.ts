// Waiting for the recording's file before the preview loads it: a just-stopped recording's raw.mp4 appears a
// moment after the editor opens.
export const FILE_CHECKS = 60;
export const FILE_CHECK_MS = 150;
export const PLAYBACK_RETRIES = 5;
export const PLAYBACK_RETRY_MS = 250;
export const FRAME_EVENT_TRIES = 21;
export const FRAME_EVENT_RETRY_MS = 150;

export interface FileWait {
  exists: (path: string) => Promise<boolean>;
  wait: (ms: number) => Promise<void>;
  cancelled: () => boolean;
}

// True once the file exists; false after 60 misses (or when cancelled).
export async function waitForFile(path: string, io: FileWait): Promise<boolean> {
  for (let attempt = 1; attempt <= FILE_CHECKS; attempt++) {
    if (io.cancelled()) return false;
    console.info("[PERF_UI] preview-file-requested", JSON.stringify({ attempt }));
    try {
      const found = await io.exists(path);
      console.info("[PERF_UI] preview-file-replied", JSON.stringify({ attempt, found }));
      if (found) return true;
    } catch (error) {
      if (attempt === 1 || attempt === FILE_CHECKS) console.warn("[Playback] Preview file check failed:", error);
    }
    if (attempt < FILE_CHECKS) await io.wait(FILE_CHECK_MS);
  }
  return false;
}

// Frame events for the cursor when the metadata came without them: tried until a non-empty list arrives.
export async function loadFrameEventsWithRetry<T>(load: () => Promise<T[]>, io: Omit<FileWait, "exists">): Promise<T[]> {
  for (let attempt = 1; attempt <= FRAME_EVENT_TRIES; attempt++) {
    if (io.cancelled()) return [];
    try {
      const events = await load();
      if (events.length > 0) return events;
    } catch (error) {
      if (attempt === 1) console.warn("[VideoRenderer] Failed to load preview cursor frames:", error);
    }
    if (attempt < FRAME_EVENT_TRIES) await io.wait(FRAME_EVENT_RETRY_MS);
  }
  return [];
}
