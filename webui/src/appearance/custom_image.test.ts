import { describe, expect, it } from "vitest";
import { fittedSize } from "./custom_image";

describe("a custom image's size", () => {
  it.each([
    [1920, 1080, 1920, 1080],
    [3840, 2160, 3840, 2160],
    [7680, 4320, 3840, 2160],
    [6000, 1000, 3840, 640],
    [1000, 5000, 432, 2160],
  ])("%i x %i fits as %i x %i", (width, height, w, h) => {
    expect(fittedSize(width, height)).toEqual({ width: w, height: h });
  });
});
