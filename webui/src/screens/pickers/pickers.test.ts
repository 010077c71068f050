import { describe, expect, it } from "vitest";
import type { DisplayInfo, WindowInfo } from "../../shell/commands";
import { matchOverlayDisplay } from "./overlay_display";
import { AREA_TOO_SMALL_HINT, NO_DRAG, areaSizeLabel, isValidArea, moveTo, pagePoint, pressAt, releaseAt, shownArea } from "./area_selection";
import { appInitials, hoveredBox, windowBoxes } from "./window_boxes";
import { groupWindows, searchWindows } from "./window_search";
import { displayInfo, windowInfo } from "../../test_support/records";

const display = (id: number, x: number, y: number, width = 1920, height = 1080): DisplayInfo => displayInfo(id, { x, y, width, height });
const win = windowInfo;

describe("overlay display matching", () => {
  const pair = [display(1, 0, 0), display(2, 1707, 0)];
  it.each([
    ["no displays", [], 0, 0, 0, 1, null],
    ["the physical origin divided by the ratio", pair, 2560, 0, null, 1.5, 2],
    ["the origin as given", pair, 1707, 0, 0, 1, 2],
    ["within 50 px", pair, 40, 30, 1, 1, 1],
    ["nothing near: the index", pair, 5000, 5000, 1, 1, 2],
    ["nothing near and no index: the first", pair, 5000, 5000, null, 1, 1],
    ["nothing near and an index past the list: the first", pair, 5000, 5000, 7, 1, 1],
    ["a ratio of 0 tries the origin only", pair, 2560, 0, null, 0, 1],
    ["a later display must be strictly closer", [display(1, 10, 0), display(2, -10, 0)], 0, 0, null, 1, 1],
    ["50 px off each way still matches", pair, 1757, 50, 0, 1, 2],
    ["51 px off is too far: the index", pair, 1758, 0, 0, 1, 1],
    ["an index that is not a whole number: the first", pair, 5000, 5000, 1.5, 1, 1],
    ["no position at all: the index", pair, NaN, NaN, 1, 1.5, 2],
  ])("%s", (_, displays, x, y, index, ratio, expected) => {
    expect(matchOverlayDisplay(displays as DisplayInfo[], x, y, index, ratio)?.id ?? null).toBe(expected);
  });
});

describe("area selection", () => {
  const drag = (from: [number, number], to: [number, number]) => releaseAt(moveTo(pressAt(pagePoint(...from)), pagePoint(...to)), pagePoint(...to));

  it.each([
    ["127 x 300 is too small", [10, 10], [137, 310], false, "127x300"],
    ["128 x 128 is enough", [0, 0], [128, 128], true, "128x128"],
    ["a drag up and left measures the same", [400, 300], [0, 0], true, "400x300"],
    ["a release past the top-left edge is clamped at 0", [200, 200], [-50, -20], true, "200x200"],
  ] as const)("%s", (_, from, to, valid, label) => {
    const rect = shownArea(drag(from as [number, number], to as [number, number]));
    expect(isValidArea(rect)).toBe(valid);
    expect(areaSizeLabel(rect!)).toBe(label);
  });

  it("shows the live rectangle while dragging, and a new press forgets the finished one", () => {
    let state = moveTo(pressAt({ x: 10, y: 20 }), { x: 110, y: 70 });
    expect(shownArea(state)).toEqual({ x: 10, y: 20, width: 100, height: 50 });
    state = releaseAt(state, { x: 210, y: 220 });
    expect(moveTo(state, { x: 999, y: 999 })).toBe(state);
    expect(shownArea(pressAt({ x: 5, y: 5 }))).toEqual({ x: 5, y: 5, width: 0, height: 0 });
    expect(releaseAt(NO_DRAG, { x: 1, y: 1 })).toBe(NO_DRAG);
    expect(AREA_TOO_SMALL_HINT).toBe("(≥ 128px)");
  });
});

describe("window hover boxes", () => {
  const screen = display(1, 0, 0);
  const viewport = { width: 1280, height: 720 };

  it("divides positions and sizes by the device pixel ratio and drops small or unseen windows", () => {
    const boxes = windowBoxes(
      [
        win(1, { x: 300, y: 150, width: 600, height: 300 }),
        win(2, { width: 79 * 1.5, height: 600 }),
        win(3, { display_id: 2 }),
        win(4, { x: 3000, y: 0 }),
        win(5, { x: -1500, y: 0, width: 1200, height: 300 }),
      ],
      screen,
      1.5,
      viewport,
    );
    expect(boxes.map((b) => [b.window.id, b.left, b.top, b.width, b.height])).toEqual([[1, 200, 100, 400, 200]]);
  });

  it.each([
    ["59 px high is dropped", { height: 59 }, []],
    ["60 px high is kept", { height: 60 }, [[1, 0, 0, 800, 60]]],
    ["a window reaching into the overlay from the left is kept", { x: -700 }, [[1, -700, 0, 800, 600]]],
    ["one ending at the overlay's left edge is dropped", { x: -800 }, []],
  ] as const)("%s", (_, fields, expected) => {
    const boxes = windowBoxes([win(1, fields)], screen, 1, viewport);
    expect(boxes.map((b) => [b.window.id, b.left, b.top, b.width, b.height])).toEqual(expected);
  });

  it("a window without a z order takes its place in the list", () => {
    const unordered = { z_order: undefined as unknown as number };
    const boxes = windowBoxes([win(1, { ...unordered, width: 1000, height: 700 }), win(2, unordered), win(3, { z_order: 0, width: 900, height: 700 })], screen, 1, viewport);
    expect(boxes.map((b) => b.zOrder)).toEqual([0, 1, 0]);
    // Equal z order 0: the smaller of windows 1 and 3.
    expect(hoveredBox(boxes, 10, 10)?.window.id).toBe(3);
  });

  it("on a display away from the origin, boxes are relative to it", () => {
    const [box] = windowBoxes([win(1, { x: 2020, y: 100, display_id: 2 })], display(2, 1920, 0), 1, viewport);
    expect([box.left, box.top]).toEqual([100, 100]);
  });

  it.each([
    ["the lowest z order wins", [win(1, { z_order: 2 }), win(2, { z_order: 1, width: 1000, height: 700 })], 10, 10, 2],
    ["equal z order: the smaller one", [win(1, { z_order: 1, width: 1000, height: 700 }), win(2, { z_order: 1 })], 10, 10, 2],
    ["edges are inside", [win(1, { width: 800, height: 600 })], 800, 600, 1],
    ["outside every box", [win(1)], 900, 10, null],
  ] as const)("%s", (_, windows, x, y, expected) => {
    const boxes = windowBoxes(windows as unknown as WindowInfo[], screen, 1, viewport);
    expect(hoveredBox(boxes, x, y)?.window.id ?? null).toBe(expected);
  });

  it.each([
    ["Visual Studio Code", "VS"],
    ["  firefox ", "F"],
    ["", "W"],
    ["gnome terminal server", "GT"],
  ])("initials of %j are %s", (name, initials) => {
    expect(appInitials(name)).toBe(initials);
  });
});

describe("window list search", () => {
  const windows = [
    win(1, { app_name: "Editor", title: "notes.txt", bundle_id: "com.example.Code" }),
    win(2, { app_name: "Browser", title: "News" }),
    win(3, { app_name: "", title: "Untitled" }),
    win(4, { app_name: "Editor", title: "main.cpp" }),
  ];

  it.each([
    ["", [1, 2, 3, 4]],
    ["  code ", [1]],
    ["NEWS", [2]],
    ["editor", [1, 4]],
    ["nothing", []],
  ])("%j keeps %j", (query, ids) => {
    expect(searchWindows(windows, query).map((w) => w.id)).toEqual(ids);
  });

  it("groups by application in order of first appearance", () => {
    expect(groupWindows(windows).map((g) => [g.appName, g.windows.map((w) => w.id)])).toEqual([
      ["Editor", [1, 4]],
      ["Browser", [2]],
      ["Window", [3]],
    ]);
  });
});
