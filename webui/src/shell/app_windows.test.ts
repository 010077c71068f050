import { describe, expect, it } from "vitest";
import { APP_WINDOWS, parsePageMode, windowLabel, windowOfLabel } from "./app_windows";
import { parsePageQuery } from "../startup/page_query";

describe("the program's windows", () => {
  it.each([
    ["main", 0, "main"],
    ["overlay", 2, "overlay_monitor_2"],
    ["recordingControl", 0, "recording_control"],
    ["camera", 0, "camera"],
    ["crop", 0, "crop-editor"],
    ["settings", 0, "settings"],
  ] as const)("%s is labelled %s", (name, monitor, label) => {
    expect(windowLabel(name, monitor)).toBe(label);
    expect(windowOfLabel(label)).toBe(name);
  });

  it.each(["overlay_monitor_", "overlay_monitor_x", "crop", "recording-control", "Main", ""])("%j names none of them", (label) => expect(windowOfLabel(label)).toBeNull());

  it.each([
    [null, "main"],
    ["", "main"],
    ["main", "main"],
    ["overlay", "overlay"],
    ["recording-control", "recording-control"],
    ["recording_control", "main"],
    ["crop", "crop"],
    ["crop-editor", "main"],
    ["Settings", "main"],
  ])("mode %j shows the %s page", (value, mode) => {
    expect(parsePageMode(value)).toBe(mode);
  });

  it("every mode belongs to one window", () => {
    const modes = Object.values(APP_WINDOWS).map((w) => w.mode);
    expect(new Set(modes).size).toBe(modes.length);
  });
});

describe("page query", () => {
  it("reads an overlay's monitor, devices and source", () => {
    expect(parsePageQuery("?mode=overlay&x=-1920&y=0&w=1920&h=1080&index=1&mic=true&audio=false&source=area")).toEqual({
      mode: "overlay",
      modeText: "overlay",
      section: null,
      x: -1920,
      y: 0,
      index: 1,
      mic: true,
      audio: false,
      source: "area",
    });
  });

  it.each([
    ["", "main", "display"],
    ["?mode=nonsense&source=tab", "nonsense", "display"],
    ["?mode=settings&section=transcription&source=window", "settings", "window"],
  ])("%j logs mode %s and picks the source %s", (search, modeText, source) => {
    const query = parsePageQuery(search);
    expect(query.modeText).toBe(modeText);
    expect(query.source).toBe(source);
  });
});
