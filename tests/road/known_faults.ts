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
  // same still clock), so the take shows what the screen showed. Each terminal's shell has a session, hence a
  // scheduling autogroup, of its own; on this kernel (6.18, autogroups on) the clock shell's `sleep` was seen
  // runnable for minutes with 0.7 ms of CPU, a kernel worker runnable beside it, while the busy processes ran.
  // The busy-take tests' window, in the test's own session, keeps drawing on the same cores. Until the scene's
  // shells can be kept running there, a still clock cannot be told from a frozen take.
  "take/no-still-stretch": { seen: "on two busy cores the recorded picture stands still for seconds", intermittent: true },
  "take/clock-advances": { seen: "on two busy cores the recorded clock stands still for seconds", intermittent: true },
};
