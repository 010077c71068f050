// Times as the editor shows them: minutes, a colon and two-digit seconds; "0:00" for a value that is not a
// finite number.
export function clockText(seconds: number): string {
  const whole = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

// Longer recordings get wider tick spacings, so the timeline never holds more than this many intervals: a
// length the webview misreports (a few billion seconds) must not become billions of ticks.
const MOST_INTERVALS = 24;
const LONG_SPACINGS = [10, 30, 60, 120, 300, 600, 1800, 3600];

// The spacing of the timeline's ticks for a duration in seconds.
export function tickSpacing(durationSeconds: number): number {
  if (durationSeconds <= 5) return 1;
  if (durationSeconds <= 15) return 2;
  if (durationSeconds <= 60) return 5;
  const fitting = LONG_SPACINGS.find((spacing) => durationSeconds / spacing <= MOST_INTERVALS);
  return fitting ?? 3600 * Math.ceil(durationSeconds / 3600 / MOST_INTERVALS);
}

// The ticks from 0 to the duration; every other tick is labelled, or every tick when there are fewer than 10.
export function timelineTicks(durationSeconds: number): { value: number; label: string | null }[] {
  if (!(durationSeconds > 0) || !Number.isFinite(durationSeconds)) return [];
  const spacing = tickSpacing(durationSeconds);
  const values: number[] = [];
  for (let v = 0; v <= durationSeconds + 1e-9; v += spacing) values.push(v);
  const all = values.length < 10;
  return values.map((value, i) => ({ value, label: all || i % 2 === 0 ? `${value}s` : null }));
}
