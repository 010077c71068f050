// Checks of the road that fail on the current program for a fault already known and being fixed elsewhere. A
// listed check that fails is reported and does not fail its scenario; a listed check that passes fails it, so
// the entry is removed once its fix lands. A fault that shows only on some runs (a race under load) is marked
// `intermittent`: its pass is reported without failing. Each entry: "scenario/check" and what the user meets.
export interface KnownFault {
  seen: string;
  intermittent?: boolean;
}

export const KNOWN_FAULTS: Record<string, KnownFault> = {};
