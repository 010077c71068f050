// The recording's metadata for the editor: its session row is written last when a recording stops, so "no
// rows" is retried a few times before giving up; the frame and input events are then loaded beside it.
import type { FrameEvent, InputEvent, RecordingMetadata } from "../shell/commands";
import { errorText } from "../ui/error_text";

export const METADATA_ATTEMPTS = 5;
export const METADATA_RETRY_MS = 300;

export interface MetadataSource {
  metadata: () => Promise<RecordingMetadata>;
  frameEvents: () => Promise<FrameEvent[]>;
  inputEvents: () => Promise<InputEvent[]>;
  wait: (ms: number) => Promise<void>;
  // True once the editor closed or switched project: no further attempt is made.
  cancelled: () => boolean;
}

// The metadata with its frame and input events, or null when it could not be had (already logged).
export async function loadRecordingMetadata(source: MetadataSource): Promise<RecordingMetadata | null> {
  for (let attempt = 1; attempt <= METADATA_ATTEMPTS; attempt++) {
    if (source.cancelled()) return null;
    try {
      const metadata = await source.metadata();
      const [frames, events] = await Promise.all([
        source.frameEvents().catch((error) => {
          console.warn("Failed to load frame events:", error);
          return [] as FrameEvent[];
        }),
        source.inputEvents().catch((error) => {
          console.warn("Failed to load input events:", error);
          return [] as InputEvent[];
        }),
      ]);
      return { ...metadata, frame_events: frames, events };
    } catch (error) {
      const left = METADATA_ATTEMPTS - attempt;
      if (errorText(error).includes("no rows") && left > 0) {
        console.warn(`Metadata not ready yet, retrying... (${left} left)`);
        await source.wait(METADATA_RETRY_MS);
        continue;
      }
      console.error("Failed to load recording metadata:", error);
      return null;
    }
  }
  return null;
}
