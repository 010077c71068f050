import { describe, expect, it } from "vitest";
import { BLUR_CANVAS_MAX_PX, blurCanvasCap, blurCanvasSize, blurTap, tapDraws, zoomBlurAt } from "./zoom_blur";

const path = [
  { timestamp: 0, zoom: 1, x: 0.5, y: 0.5 },
  { timestamp: 1, zoom: 2, x: 0.5, y: 0.5 },
  { timestamp: 1.5, zoom: 2, x: 0.5, y: 0.5 },
  { timestamp: 1.51, zoom: 4, x: 0.2, y: 0.2 },
];

describe("zoom motion blur", () => {
  it.each([
    ["off", 0.5, false, null],
    ["a still view", 1.3, true, null],
    ["a jump larger than 0.1 (a cut)", 1.51, true, null],
  ])("none for %s", (_, t, enabled, expected) => {
    expect(zoomBlurAt(path, t, enabled, 0.35)).toBe(expected);
  });

  it("blurs a zoom in progress from the view 0.35 / 60 s earlier", () => {
    const motion = zoomBlurAt(path, 0.5, true, null)!;
    const before = 1 + 0.5 - 0.35 / 60;
    expect(motion.ratio).toBeCloseTo(1.5 / before, 5);
    expect(zoomBlurAt([], 0.5, true, 0.35)).toBeNull();
  });

  it("spreads nine taps from the current view to the earlier one, each lighter", () => {
    const motion = { ratio: 1.02, x: -0.01, y: 0 };
    const first = blurTap(motion, {}, 0);
    expect([first.zoom, first.ox + 0, first.oy + 0, first.alpha]).toEqual([1, 0, 0, 1]);
    const last = blurTap(motion, { crop_x: 0.5, crop_width: 0.5 }, 8);
    expect(last.zoom).toBeCloseTo(1.02, 9);
    expect(last.ox).toBeCloseTo(0.5 * (1 - 1.02) + -0.01 * 0.5, 9);
    expect(last.alpha).toBeCloseTo(1 / 9, 9);
  });
});

describe("blur taps' uncovered borders", () => {
  const area = (draws: ReturnType<typeof tapDraws>) => draws.reduce((sum, d) => sum + d.dw * d.dh, 0);

  it("draws a tap that covers the canvas once", () => {
    expect(tapDraws({ zoom: 1, ox: 0, oy: 0 }, 800, 450, 1920, 1080)).toEqual([{ sx: 0, sy: 0, sw: 1920, sh: 1080, dx: 0, dy: 0, dw: 800, dh: 450 }]);
  });

  it("stretches the right column, the bottom row and the corner pixel of a smaller frame", () => {
    const draws = tapDraws({ zoom: 1.25, ox: 0, oy: 0 }, 800, 400, 1600, 800);
    expect(draws).toHaveLength(4);
    expect(draws).toContainEqual({ sx: 1599, sy: 0, sw: 1, sh: 800, dx: 640, dy: 0, dw: 160, dh: 320 });
    expect(draws).toContainEqual({ sx: 0, sy: 799, sw: 1600, sh: 1, dx: 0, dy: 320, dw: 640, dh: 80 });
    expect(draws).toContainEqual({ sx: 1599, sy: 799, sw: 1, sh: 1, dx: 640, dy: 320, dw: 160, dh: 80 });
    expect(area(draws)).toBeCloseTo(800 * 400, 6);
  });

  it("fills the side a shifted frame leaves with its first column, sourced from the part on the canvas", () => {
    const draws = tapDraws({ zoom: 1, ox: -0.1, oy: 0 }, 1000, 500, 1000, 500);
    expect(draws).toHaveLength(2);
    expect(draws[1]).toEqual({ sx: 0, sy: 0, sw: 1, sh: 500, dx: 0, dy: 0, dw: 100, dh: 500 });
  });

  it("every canvas point is covered once, whichever way the frame moves", () => {
    for (const [zoom, ox, oy] of [
      [1.1, 0.02, -0.03],
      [1.05, -0.04, 0.01],
      [0.95, 0.01, 0.01],
    ]) {
      const draws = tapDraws({ zoom, ox, oy }, 640, 360, 1280, 720);
      const onCanvas = draws.slice(1).reduce((sum, d) => sum + d.dw * d.dh, 0);
      const frame = draws[0];
      const frameOnCanvas = Math.max(0, Math.min(640, frame.dx + frame.dw) - Math.max(0, frame.dx)) * Math.max(0, Math.min(360, frame.dy + frame.dh) - Math.max(0, frame.dy));
      expect(onCanvas + frameOnCanvas).toBeCloseTo(640 * 360, 6);
    }
  });

  it("keeps the canvas at most the cap on its longer side", () => {
    expect(blurCanvasSize(3840, 2160)).toEqual({ width: 1920, height: 1080 });
    expect(blurCanvasSize(1280, 720)).toEqual({ width: 1280, height: 720 });
    expect(blurCanvasSize(1920, 1080, 960)).toEqual({ width: 960, height: 540 });
  });

  it("takes a smaller cap from the canvas element, never a larger one or a broken one", () => {
    const cases: [string | undefined, number][] = [
      [undefined, BLUR_CANVAS_MAX_PX],
      ["1280", 1280],
      ["3840", BLUR_CANVAS_MAX_PX],
      ["0", BLUR_CANVAS_MAX_PX],
      ["wide", BLUR_CANVAS_MAX_PX],
    ];
    for (const [own, cap] of cases) expect(blurCanvasCap({ dataset: own === undefined ? {} : { maxSide: own } }), String(own)).toBe(cap);
  });
});
