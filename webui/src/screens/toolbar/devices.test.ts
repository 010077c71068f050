import { describe, expect, it } from "vitest";
import { levelBarPercent, shortDeviceName, smoothLevel } from "./devices";

describe("toolbar devices", () => {
  it.each([
    ["", ""],
    ["FaceTime HD", "FaceTime HD"],
    ["Default Microphone", "Default Microphone"],
    ["Integrated Webcam 1080p", "Integrated Webcam 1080p"],
    ["Exactly twenty-four char", "Exactly twenty-four char"],
    ["HD Pro Webcam C920 Stereo Microphone", "HD Pro Webcam C920…"],
    ["Monitor of Built-in Audio Analog Stereo", "Monitor of Built-in…"],
    ["Supercalifragilisticexpialidocious mic", "Supercalifragilisticexpi…"],
  ])("%j shows as %j", (name, shown) => {
    expect(shortDeviceName(name)).toBe(shown);
  });

  it("the level rises by 0.4 and falls by 0.08 of the difference, and rests at the floor", () => {
    expect(smoothLevel(0, 1)).toBeCloseTo(0.4);
    expect(smoothLevel(0.5, 0)).toBeCloseTo(0.46);
    expect(levelBarPercent(0)).toBe(6);
    expect(levelBarPercent(smoothLevel(0, 0))).toBe(6);
    expect(levelBarPercent(3)).toBe(100);
  });
});
