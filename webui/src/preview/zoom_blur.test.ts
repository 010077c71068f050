import { describe, expect, it } from "vitest";
import { blurTap, zoomBlurAt } from "./zoom_blur";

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
