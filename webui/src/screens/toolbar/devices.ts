// The toolbar's device labels and the microphone level meter's smoothing.
export const DEVICE_NAME_LIMIT = 14;

// Longer names are cut to 14 characters followed by "..."; an empty name stays empty.
export function shortDeviceName(name: string): string {
  return name.length > DEVICE_NAME_LIMIT ? `${name.slice(0, DEVICE_NAME_LIMIT)}...` : name;
}

export const LEVEL_FLOOR = 0.06;
export const LEVEL_RISE = 0.4;
export const LEVEL_FALL = 0.08;
export const LEVEL_POLL_MS = 50;

// One poll's raw level moves the smoothed one: quickly up, slowly down.
export function smoothLevel(smoothed: number, raw: number): number {
  return smoothed + (raw > smoothed ? LEVEL_RISE : LEVEL_FALL) * (raw - smoothed);
}

// The bar's width in percent: the smoothed level, never below the floor, at most 100.
export function levelBarPercent(smoothed: number): number {
  return Math.min(Math.max(smoothed, LEVEL_FLOOR) * 100, 100);
}
