// Checks of the road that fail on the current program for a fault already known and being fixed elsewhere. A
// listed check that fails is reported and does not fail its scenario; a listed check that passes fails it, so
// the entry is removed once its fix lands. A fault that shows only on some runs (a race under load) is marked
// `intermittent`: its pass is reported without failing. Each entry: "scenario/check" and what the user meets.
export interface KnownFault {
  seen: string;
  intermittent?: boolean;
}

const STILL = "the take's picture stops changing part way through while the windows go on changing";
const NOT_PLAYING = "the editor's preview stands still (or black) as it opens and after Pause and Play, its button saying Pause";
const SOLID = "a solid colour chosen after a gradient does not show: the gradient stays";
const DESKTOP = "the export into the offered ~/Desktop fails on a fresh home where the folder does not exist";
const ENGLISH = "texts of the editor stay English when the language is Simplified Chinese";
const GAIN = "the exported sound is about 14 dB louder than the take's at the default volume";

export const KNOWN_FAULTS: Record<string, KnownFault> = {
  "take/no-still-stretch": { seen: STILL, intermittent: true },
  "take/clock-advances": { seen: STILL, intermittent: true },
  "take/preview-plays": { seen: NOT_PLAYING, intermittent: true },
  "take/preview-time-advances": { seen: NOT_PLAYING, intermittent: true },
  "take/play-after-pause": { seen: NOT_PLAYING, intermittent: true },
  "area/preview-plays": { seen: NOT_PLAYING, intermittent: true },
  "area/preview-time-advances": { seen: NOT_PLAYING, intermittent: true },
  "area/play-after-pause": { seen: NOT_PLAYING, intermittent: true },
  "window/preview-plays": { seen: NOT_PLAYING, intermittent: true },
  "window/preview-time-advances": { seen: NOT_PLAYING, intermittent: true },
  "window/play-after-pause": { seen: NOT_PLAYING, intermittent: true },
  "export-mp4/preview-shows-frame-1": { seen: NOT_PLAYING, intermittent: true },
  "export-mp4/preview-shows-frame-2": { seen: NOT_PLAYING, intermittent: true },
  "export-mp4/preview-shows-frame-3": { seen: NOT_PLAYING, intermittent: true },
  "export-mp4/solid-colour-shown": { seen: SOLID },
  "export-mp4/shadow-control": { seen: "the side panel offers no shadow for the picture" },
  "export-mp4/export-succeeds": { seen: DESKTOP },
  "export-mp4/export-corner-colour-1": { seen: SOLID },
  "export-mp4/export-corner-colour-2": { seen: SOLID },
  "export-mp4/export-corner-colour-3": { seen: SOLID },
  "export-mp4/export-gain-950": { seen: GAIN },
  "export-mp4/export-gain-1250": { seen: GAIN },
  "export-gif/gif-export-succeeds": { seen: DESKTOP },
  "chinese/editor-no-english": { seen: ENGLISH },
};
