// Times as the editor shows them: minutes, a colon and two-digit seconds; "0:00" for a value that is not a
// finite number.
export function clockText(seconds: number): string {
  const whole = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

// The spacing of the timeline's ticks for a duration in seconds.
export function tickSpacing(durationSeconds: number): number {
  if (durationSeconds <= 5) return 1;
  if (durationSeconds <= 15) return 2;
  if (durationSeconds <= 60) return 5;
  return 10;
}

// The ticks from 0 to the duration; every other tick is labelled, or every tick when there are fewer than 10.
export function timelineTicks(durationSeconds: number): { value: number; label: string | null }[] {
  if (!(durationSeconds > 0)) return [];
  const spacing = tickSpacing(durationSeconds);
  const values: number[] = [];
  for (let v = 0; v <= durationSeconds + 1e-9; v += spacing) values.push(v);
  const all = values.length < 10;
  return values.map((value, i) => ({ value, label: all || i % 2 === 0 ? `${value}s` : null }));
}
