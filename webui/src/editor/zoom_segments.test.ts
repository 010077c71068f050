import { describe, expect, it } from "vitest";
import { normaliseZoomSegment, resolveZoomSegments, type ZoomSegment } from "./zoom_segments";

function seg(id: string, start: number, end: number, fields: Partial<ZoomSegment> = {}): ZoomSegment {
  return { id, start, end, x: 0.5, y: 0.5, zoomLevel: 2, source: "click", edited: false, ...fields };
}

const span = (s: ZoomSegment) => [s.id, +s.start.toFixed(6), +s.end.toFixed(6)];

describe("resolveZoomSegments", () => {
  const cases: [string, ZoomSegment[], number, (string | number)[][]][] = [
    [
      "automatic ones far apart shorten the first",
      [seg("a", 0, 5, { x: 0.2 }), seg("b", 3, 8, { x: 0.8 })],
      20,
      [
        ["a", 0, 3],
        ["b", 3, 8],
      ],
    ],
    ["automatic ones close together merge", [seg("a", 0, 5, { x: 0.5 }), seg("b", 3, 8, { x: 0.55, zoomLevel: 3 })], 20, [["a", 0, 8]]],
    [
      "a manual one is pushed behind an automatic one",
      [seg("auto", 1, 6, { x: 0.2 }), seg("m", 2, 4, { x: 0.8, source: "manual" })],
      10,
      [
        ["auto", 1, 6],
        ["m", 6.05, 7.25],
      ],
    ],
    ["an automatic one cut below 0.05 s goes", [seg("a", 1, 5, { x: 0.2 }), seg("b", 1.03, 6, { x: 0.8 })], 20, [["b", 1.03, 6]]],
    [
      "a gap of 0.05 s keeps both",
      [seg("a", 0, 2, { x: 0.2 }), seg("b", 2.05, 4, { x: 0.8 })],
      20,
      [
        ["a", 0, 2],
        ["b", 2.05, 4],
      ],
    ],
    [
      "sorted by start",
      [seg("late", 10, 12), seg("early", 1, 3)],
      20,
      [
        ["early", 1, 3],
        ["late", 10, 12],
      ],
    ],
    [
      "automatic times are only clamped",
      [seg("a", -1, 0.5), seg("b", 18, 30, { x: 0.9 })],
      20,
      [
        ["a", 0, 0.5],
        ["b", 18, 20],
      ],
    ],
    [
      "a pushed one at the end is held to 1.2 s inside the recording",
      [seg("auto", 0, 9.5, { x: 0.2 }), seg("m", 9, 9.5, { x: 0.8, source: "manual" })],
      10,
      [
        ["auto", 0, 9.5],
        ["m", 8.8, 10],
      ],
    ],
  ];
  it.each(cases)("%s", (_, input, duration, expected) => {
    expect(resolveZoomSegments(input, duration).map(span)).toEqual(expected);
  });

  it("a merged segment takes the second focus and the larger level", () => {
    const [merged] = resolveZoomSegments([seg("a", 0, 5, { x: 0.5 }), seg("b", 3, 8, { x: 0.55, zoomLevel: 3 })], 20);
    expect(merged).toMatchObject({ x: 0.55, y: 0.5, zoomLevel: 3 });
  });

  it("level 6 becomes 4 with the focus clamped to 0.125..0.875", () => {
    const [s] = resolveZoomSegments([seg("a", 1, 3, { zoomLevel: 6, x: 0, y: 1 })], 10);
    expect(s).toMatchObject({ zoomLevel: 4, x: 0.125, y: 0.875 });
  });
});

describe("normaliseZoomSegment", () => {
  it.each([
    ["a 1 s recording: a zoom at 0.5 s is 0..1.2", seg("m", 0.5, 2.9), 1, [0, 1.2]],
    ["too short grows to 1.2 s", seg("m", 2, 2.5), 10, [2, 3.2]],
    ["past the end moves back", seg("m", 9.5, 12), 10, [8.8, 10]],
    ["negative duration counts as 0", seg("m", 1, 2), -3, [0, 1.2]],
  ])("%s", (_, input, duration, [start, end]) => {
    const s = normaliseZoomSegment(input, duration);
    expect([+s.start.toFixed(6), +s.end.toFixed(6)]).toEqual([start, end]);
  });

  it("level 1 leaves the focus free", () => {
    expect(normaliseZoomSegment(seg("m", 0, 2, { zoomLevel: 0.5, x: 0, y: 1 }), 10)).toMatchObject({ zoomLevel: 1, x: 0, y: 1 });
  });
});
