// The preview's click sound: a short triangle tone that falls in pitch, lower for the right button.
import type { ClickMark } from "../export_rules";
import { partitionPoint } from "../export_rules/numeric";

export const CLICK_SOUND_WINDOW_SECONDS = 0.25;

// The click to sound between the previous frame's time and this one's: the latest with previous < time <= t,
// only for a small forward step (not a seek or a loop).
export function clickToSound(clicks: readonly ClickMark[], previous: number | null, t: number): ClickMark | null {
  if (previous === null) return null;
  const step = t - previous;
  if (!(step >= 0 && step < CLICK_SOUND_WINDOW_SECONDS)) return null;
  const after = partitionPoint(clicks, (c) => c.time <= t);
  const click = after > 0 ? clicks[after - 1] : undefined;
  return click && click.time > previous ? click : null;
}

export function clickGain(volume: number): number {
  return Math.min(0.08, Math.max(0, volume) * 0.008);
}

export function playClickTone(context: AudioContext, right: boolean, volume: number): void {
  const gain = clickGain(volume);
  if (gain === 0) return;
  const now = context.currentTime;
  const tone = context.createOscillator();
  const level = context.createGain();
  const frequency = right ? 520 : 840;
  tone.type = "triangle";
  tone.frequency.setValueAtTime(frequency, now);
  tone.frequency.exponentialRampToValueAtTime(frequency * 0.58, now + 0.045);
  level.gain.setValueAtTime(gain, now);
  level.gain.exponentialRampToValueAtTime(0.0001, now + 0.05);
  tone.connect(level).connect(context.destination);
  tone.start(now);
  tone.stop(now + 0.055);
}
