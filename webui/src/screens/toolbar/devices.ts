// The toolbar's device labels and the microphone level meter's smoothing.
// Room for a usual device name ("Default Microphone", "Integrated Webcam 1080p") on the toolbar.
export const DEVICE_NAME_LIMIT = 24;

// A longer name is cut after its last whole word within the limit (or at the limit when a word runs past
// half of it) and ends with an ellipsis; an empty name stays empty.
export function shortDeviceName(name: string): string {
  if (name.length <= DEVICE_NAME_LIMIT) return name;
  const head = name.slice(0, DEVICE_NAME_LIMIT + 1);
  const space = head.lastIndexOf(" ");
  const cut = space > DEVICE_NAME_LIMIT / 2 ? head.slice(0, space) : name.slice(0, DEVICE_NAME_LIMIT);
  return `${cut.trimEnd()}…`;
}

export const LEVEL_FLOOR = 0.06;
export const LEVEL_RISE = 0.4;
export const LEVEL_FALL = 0.08;
export const LEVEL_POLL_MS = 50;
// How often the toolbar asks the sound server for its devices again, so that one plugged in is offered.
export const AUDIO_LIST_REFRESH_MS = 3000;

// The two kinds of sound a recording takes, as the back end names them.
export type AudioKind = "microphone" | "system_audio";

// The device a recording takes: the one chosen while it is there, else the default (marked by the back end).
export function chosenDevice<T extends { chosen: boolean }>(devices: T[]): T | undefined {
  return devices.find((d) => d.chosen) ?? devices[0];
}

// One poll's raw level moves the smoothed one: quickly up, slowly down.
export function smoothLevel(smoothed: number, raw: number): number {
  return smoothed + (raw > smoothed ? LEVEL_RISE : LEVEL_FALL) * (raw - smoothed);
}

// The bar's width in percent: the smoothed level, never below the floor, at most 100.
export function levelBarPercent(smoothed: number): number {
  return Math.min(Math.max(smoothed, LEVEL_FLOOR) * 100, 100);
}

// The program's own name for the sound server's default source (get_mic_device_name); the toolbar shows it in
// the interface's language.
export const DEFAULT_MIC_NAME = "Default Microphone";
