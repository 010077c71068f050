import type { Translate } from "../i18n/lookup";
import type { RecordingMetadata } from "../shell/commands";

// A share as a percentage: a tenth of a per cent below 10 %, whole per cents above, and never "0 %" for a
// share that is not zero.
export function shareText(share: number): string {
  const percent = share * 100;
  if (percent < 0.1) return "<0.1%";
  return percent < 10 ? `${percent.toFixed(1)}%` : `${Math.round(percent)}%`;
}

// The title line's part on the take's frames: the share dropped because the machine was too busy to encode
// them, only when it is not zero. Repeated frames stay in the log and the metadata: most of them are a screen
// that did not change, which is no fault, and a title line that counted them would alarm for nothing.
export function frameSharesText(metadata: RecordingMetadata | null, t: Translate): string[] {
  const dropped = metadata?.dropped_frame_share;
  return dropped ? [t("titlebar.droppedFrames", { share: shareText(dropped) })] : [];
}
