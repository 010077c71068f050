import { describe, expect, it } from "vitest";
import { newExportState, type ExportState } from "./export_state";
import { addCut, canRemovePiece, fitTrimToDuration, limitTrimEnd, limitTrimStart, pieceAt, pieces, playbackRateAt, removePiece, setPieceSpeed, skipRemoved } from "./timeline_edits";

function doc(trim: [number, number], cutsMs: number[] = []): ExportState {
  const base = newExportState(10);
  return { ...base, trim: { startMs: trim[0], endMs: trim[1] }, timeline: { ...base.timeline, cutsMs } };
}

describe("trim limits", () => {
  it.each([
    ["start below 0", () => limitTrimStart(-50, 8000), 0],
    ["start within a second of the end", () => limitTrimStart(7600, 8000), 7000],
    ["start rounds to whole ms", () => limitTrimStart(1234.6, 8000), 1235],
    ["end within a second of the start", () => limitTrimEnd(2500, 2000, 10000), 3000],
    ["end past the duration", () => limitTrimEnd(12000, 2000, 10000), 10000],
    ["end rounds", () => limitTrimEnd(6543.4, 2000, 10000), 6543],
    ["a half-second recording: start stays 0", () => limitTrimStart(300, 500), 0],
    ["a half-second recording: end stays at the duration", () => limitTrimEnd(200, 0, 500), 500],
  ])("%s", (_, run, expected) => {
    expect(run()).toBe(expected);
  });
});

describe("trim when the duration becomes known", () => {
  it.each([
    ["a new project takes the full duration", { startMs: 0, endMs: 0 }, 12, true, { startMs: 0, endMs: 12000 }],
    ["a stored end is kept", { startMs: 1000, endMs: 6000 }, 12, false, { startMs: 1000, endMs: 6000 }],
    ["a stored end past the duration is clamped", { startMs: 1000, endMs: 20000 }, 12, false, { startMs: 1000, endMs: 12000 }],
    ["a stored end too near the start moves out", { startMs: 4000, endMs: 4200 }, 12, false, { startMs: 4000, endMs: 5000 }],
    ["a start past the duration comes back", { startMs: 15000, endMs: 16000 }, 12, false, { startMs: 11000, endMs: 12000 }],
    ["a recording under a second is 0..D", { startMs: 200, endMs: 900 }, 0.6, false, { startMs: 0, endMs: 600 }],
  ])("%s", (_, trim, duration, isNew, expected) => {
    expect(fitTrimToDuration(trim, duration, isNew)).toEqual(expected);
  });
});

describe("cuts", () => {
  it.each([
    ["inside the range", [], 4000, [4000]],
    ["re-sorted", [6000], 3000, [3000, 6000]],
    ["rounded", [], 4000.4, [4000]],
    ["200 ms after the trim start is ignored", [], 1200, []],
    ["250 ms before the trim end is ignored", [], 8750, []],
    ["100 ms after another cut is ignored", [4000], 4100, [4000]],
    ["120 ms after another cut is kept", [4000], 4120, [4000, 4120]],
  ])("a cut %s", (_, cuts, at, expected) => {
    expect(addCut(doc([1000, 9000], cuts), at).timeline.cutsMs).toEqual(expected);
  });
});

describe("pieces", () => {
  const cut = doc([1000, 9000], [500, 3000, 6000, 9500]);

  it("are bounded by the trim ends and the cuts inside them", () => {
    expect(pieces(cut)).toEqual([
      { startMs: 1000, endMs: 3000 },
      { startMs: 3000, endMs: 6000 },
      { startMs: 6000, endMs: 9000 },
    ]);
  });

  it.each([
    [0, { startMs: 1000, endMs: 3000 }],
    [2999, { startMs: 1000, endMs: 3000 }],
    [3000, { startMs: 3000, endMs: 6000 }],
    [9000, { startMs: 6000, endMs: 9000 }],
    [12000, { startMs: 6000, endMs: 9000 }],
  ])("the piece at %s", (t, expected) => {
    expect(pieceAt(cut, t)).toEqual(expected);
  });

  it("removes a piece once, skips the playhead past it, and never offers the last kept piece", () => {
    const middle = { startMs: 3000, endMs: 6000 };
    const once = removePiece(cut, middle);
    expect(removePiece(once, middle).timeline.removedSegments).toEqual([middle]);
    expect(skipRemoved(once, 4500)).toBe(6000);
    expect(skipRemoved(once, 6000)).toBeNull();
    expect(canRemovePiece(once, middle)).toBe(false);
    const two = removePiece(once, { startMs: 1000, endMs: 3000 });
    expect(canRemovePiece(two, { startMs: 6000, endMs: 9000 })).toBe(false);
    expect(canRemovePiece(once, { startMs: 6000, endMs: 9000 })).toBe(true);
  });

  it("sets the speed of the piece under the playhead, replacing its entry", () => {
    const fast = setPieceSpeed(setPieceSpeed(cut, 4000, 2), 5000, 2.5);
    expect(fast.timeline.speedSegments).toEqual([{ startMs: 3000, endMs: 6000, rate: 2.5 }]);
    expect(playbackRateAt(fast, 3500)).toBe(2.5);
    expect(playbackRateAt(fast, 7000)).toBe(1);
  });
});
