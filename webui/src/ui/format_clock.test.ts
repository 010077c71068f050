import { describe, expect, it } from "vitest";
import { formatClock } from "./format_clock";

describe("formatClock", () => {
  it.each([
    [0, "00:00"],
    [5, "00:05"],
    [59.9, "00:59"],
    [60, "01:00"],
    [3725, "62:05"],
    [6000, "100:00"],
    [-3, "00:00"],
    [Number.NaN, "00:00"],
  ])("%s s reads %s", (seconds, text) => {
    expect(formatClock(seconds)).toBe(text);
  });
});
