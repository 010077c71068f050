// Checks of the road that fail on the current program for a fault already known and being fixed elsewhere. A
// listed check that fails is reported and does not fail its scenario; a listed check that passes fails it, so
// the entry is removed once its fix lands. A fault that shows only on some runs (a race under load) is marked
// `intermittent`: its pass is reported without failing. Each entry: "scenario/check" and what the user meets.
export interface KnownFault {
  seen: string;
  intermittent?: boolean;
}

export const KNOWN_FAULTS: Record<string, KnownFault> = {
  // Two cores kept busy: the terminals of the scene stop drawing for 5-70 s (a screen reader of their own sees the
  // same still clock, and their shells sit runnable for seconds without running), so the take shows what the
  // screen showed; until the scene is shown to keep drawing there, a still clock cannot be told from a frozen take.
  "take/no-still-stretch": { seen: "on two busy cores the recorded picture stands still for seconds", intermittent: true },
  "take/clock-advances": { seen: "on two busy cores the recorded clock stands still for seconds", intermittent: true },
};
