import { describe, expect, it } from "vitest";
import { clickGain, clickToSound } from "./click_sound";

const clicks = [
  { time: 1, x: 0, y: 0, right: false },
  { time: 1.1, x: 0, y: 0, right: true },
  { time: 3, x: 0, y: 0, right: false },
];

describe("click sound", () => {
  it.each([
    ["no previous frame", null, 1.05, null],
    ["a click inside the step", 0.98, 1.02, 1],
    ["the latest of two inside the step", 0.98, 1.12, 1.1],
    ["a click exactly at the previous time is past", 1, 1.05, null],
    ["a jump of 0.25 s or more (a seek)", 0.8, 1.05, null],
    ["going back", 1.2, 1.05, null],
  ])("%s", (_, previous, t, time) => {
    expect(clickToSound(clicks, previous, t)?.time ?? null).toBe(time);
  });

  it.each([
    [5, 0.04],
    [20, 0.08],
    [-1, 0],
    [0, 0],
  ])("volume %s gives gain %s", (volume, gain) => {
    expect(clickGain(volume)).toBeCloseTo(gain, 9);
  });
});
