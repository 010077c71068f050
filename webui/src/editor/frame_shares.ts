import type { Translate } from "../i18n/lookup";
import type { RecordingMetadata } from "../shell/commands";

// A share as a percentage: a tenth of a per cent below 10 %, whole per cents above, and never "0 %" for a
// share that is not zero.
export function shareText(share: number): string {
  const percent = share * 100;
  if (percent < 0.1) return "<0.1%";
  return percent < 10 ? `${percent.toFixed(1)}%` : `${Math.round(percent)}%`;
}

// The title line's part on the take's frames: how many were dropped (the machine was too busy to encode
// them) and how many repeat the picture before; each only when it is not zero, nothing for a take that kept
// every frame or a recording older than these counts.
export function frameSharesText(metadata: RecordingMetadata | null, t: Translate): string[] {
  const parts: string[] = [];
  const dropped = metadata?.dropped_frame_share;
  const repeated = metadata?.repeated_frame_share;
  if (dropped) parts.push(t("titlebar.droppedFrames", { share: shareText(dropped) }));
  if (repeated) parts.push(t("titlebar.repeatedFrames", { share: shareText(repeated) }));
  return parts;
}
