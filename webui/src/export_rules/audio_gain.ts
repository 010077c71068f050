// The editor's volume (0..10) as the factor applied to the recording's sound: 5 leaves it as recorded, 10
// doubles it, 0 silences it. The preview's gain stage and the export's request both take this factor, so the
// export sounds as the preview did.
export const UNITY_VOLUME = 5;

export function audioGainOfVolume(volume: number): number {
  if (!Number.isFinite(volume)) return 1;
  return Math.min(10, Math.max(0, volume)) / UNITY_VOLUME;
}
