import { describe, expect, it } from "vitest";
import gradientText from "../../../tests/fixtures/parity/gradient.json?raw";
import { exportStyleConfig, hexToRgb, parseGradient } from "./style_config";
import { cssGradientMix, fitBox, frameShadow, gradientLayout, paddingPercent, pictureTransform } from "./preview_geometry";
import { newExportState } from "../editor/export_state";
import { shownTime } from "./PreviewPlayer";

const round4 = (values: number[] | null | undefined) => values?.map((v) => Math.round(v * 10000) / 10000);

describe("style mapping", () => {
  it("parses the gradient colours in order and its angle", () => {
    const g = parseGradient("linear-gradient(to right, #4facfe 0%, #00f2fe 100%)")!;
    expect(round4(g.from)).toEqual([0.3098, 0.6745, 0.9961]);
    expect(round4(g.to)).toEqual([0, 0.949, 0.9961]);
    expect(g.angle).toBe(135);
    expect(parseGradient("linear-gradient(45DEG, #fff, #000 50%, #f00)")).toEqual({ from: [1, 1, 1], to: [1, 0, 0], angle: 45 });
    expect(parseGradient("linear-gradient(90deg, #123456)")).toBeNull();
    expect(parseGradient(undefined)).toBeNull();
  });

  it.each([
    ["#abc", [0xaa / 255, 0xbb / 255, 0xcc / 255]],
    ["#4fac", [0, 0, 0]],
    ["# 00 ff 00", [0, 1, 0]],
    ["#xyzxyz", [0, 0, 0]],
  ])("colour %s", (text, rgb) => {
    expect(hexToRgb(text)).toEqual(rgb);
  });

  it("gives four-digit gradient colours as black stops", () => {
    const doc = newExportState(5);
    doc.background = { ...doc.background, kind: "gradient", gradient: "linear-gradient(90deg, #4fac 0%, #00f2 100%)" };
    const s = exportStyleConfig(doc);
    expect(s).toMatchObject({ background_kind: "gradient", gradient_from: [0, 0, 0], gradient_to: [0, 0, 0], gradient_angle: 90, background: [0, 0, 0] });
  });

  it.each([
    ["none", { kind: "none" }, { background_kind: "solid", background: [0, 0, 0], image_data_url: null }],
    ["solid", { kind: "solid", color: "#ff0000" }, { background_kind: "solid", background: [1, 0, 0], gradient_speed: 0 }],
    [
      "solid picked after a gradient",
      { kind: "solid", color: "#16A085", gradient: "linear-gradient(135deg, #FBC8B4 0%, #2447B1 100%)" },
      { background_kind: "solid", background: [0x16 / 255, 0xa0 / 255, 0x85 / 255], gradient_speed: 0 },
    ],
    ["blur", { kind: "blur" }, { background_kind: "blur", blur_amount: 0.65, dim_amount: 0.35 }],
    ["image", { kind: "image", imageDataUrl: "data:image/png;base64,AA" }, { background_kind: "image", image_data_url: "data:image/png;base64,AA", image_fit: "cover" }],
    [
      "an unparsed gradient",
      { kind: "gradient", gradient: "linear-gradient(red, blue)", color: "" },
      { background_kind: "solid", background: [0x0f / 255, 0x11 / 255, 0x14 / 255], gradient_animated: false },
    ],
  ])("background %s", (_, background, expected) => {
    const doc = newExportState(5);
    doc.background = { ...doc.background, ...background } as typeof doc.background;
    expect(exportStyleConfig(doc)).toMatchObject(expected);
  });

  it("maps the layout, camera and crop", () => {
    const doc = newExportState(5);
    doc.layout = { ...doc.layout, shadow: "soft", shadowIntensity: 0.4, motionBlurStrength: 3 };
    doc.canvas.crop = { x: 0.1, y: 0.2, width: 0.5, height: 0.6 };
    expect(exportStyleConfig(doc)).toMatchObject({
      padding: 0.05,
      corner_radius: 12,
      shadow: 0.4,
      motion_blur: false,
      motion_blur_strength: 1,
      camera_enabled: true,
      camera_x: 0.75,
      camera_y: 0.7,
      camera_scale: 0.18,
      camera_radius: 0.08,
      crop_x: 0.1,
      crop_y: 0.2,
      crop_width: 0.5,
      crop_height: 0.6,
    });
  });
});

describe("gradient drawing", () => {
  const fixture = JSON.parse(gradientText) as {
    cases: { angle: number; time: number; speed: number; animated: number; uv: [number, number]; mix: number }[];
  };
  it.each([
    ["a square box", 300, 300],
    ["a 16:9 box", 1600, 900],
    ["the fixture's 2:1 canvas", 200, 100],
  ])("lays its colours where the compositor does in %s", (_, width, height) => {
    for (const c of fixture.cases) {
      const layout = gradientLayout(c.angle, width, height, c.time, c.speed, c.animated > 0);
      expect(cssGradientMix(layout, c.uv[0], c.uv[1], width, height), JSON.stringify(c)).toBeCloseTo(c.mix, 4);
    }
  });

  it("turns 0 degrees into CSS 90 and 90 into CSS 180 in a square", () => {
    expect(gradientLayout(0, 100, 100).angle).toBeCloseTo(90);
    expect(gradientLayout(90, 100, 100).angle).toBeCloseTo(180);
    // On the diagonal the compositor's mix reaches its ends before the corners do.
    expect(gradientLayout(45, 100, 100)).toMatchObject({ angle: expect.closeTo(135, 6), fromStop: expect.closeTo(50 - 50 / Math.SQRT2, 6), toStop: expect.closeTo(50 + 50 / Math.SQRT2, 6) });
  });
});

describe("preview geometry", () => {
  it.each([
    ["no zoom, no crop", { scale: 1, offsetX: 0.5, offsetY: 0.5 }, {}, "scale(1, 1) translate(0%, 0%)"],
    ["zoom 2 at the centre", { scale: 2, offsetX: 0.5, offsetY: 0.5 }, {}, "scale(2, 2) translate(-25%, -25%)"],
    ["a half-width crop", { scale: 1, offsetX: 0.5, offsetY: 0.5 }, { crop_x: 0.5, crop_width: 0.5 }, "scale(2, 1) translate(-50%, 0%)"],
    ["a crop narrower than 0.1 counts as 0.1", { scale: 1, offsetX: 0.5, offsetY: 0.5 }, { crop_x: 0.95, crop_width: 0.05 }, "scale(10, 1) translate(-90%, 0%)"],
  ])("%s", (_, zoom, crop, expected) => {
    expect(pictureTransform(zoom, crop)).toBe(expected);
  });

  it("pads, shadows and fits", () => {
    expect(paddingPercent(0.05)).toBe(5);
    expect(paddingPercent(0.12345)).toBe(12.35);
    expect(frameShadow(0, 500)).toBe("none");
    // The export's reach is 14 % of the picture: 70 px for a picture 500 px high.
    expect(frameShadow(0.5, 500)).toBe("0 0 37px 35px rgba(0, 0, 0, 0.5)");
    expect(frameShadow(1, 0)).toBe("none");
    expect(fitBox(16 / 9, 1000, 1000)).toEqual({ width: 1000, height: 562.5 });
    expect(fitBox(9 / 16, 1000, 800)).toEqual({ width: 450, height: 800 });
  });
});

describe("the time the clock shows", () => {
  it.each([
    ["a plain time", 12.5, 142, 12.5],
    ["no number yet", Number.NaN, 142, null],
    ["an endless time", Number.POSITIVE_INFINITY, 142, null],
    ["a time far past the length", 4169339888, 142, 142],
    ["a length not known yet", 12.5, Number.POSITIVE_INFINITY, 12.5],
    ["a time before the start", -0.2, 142, 0],
  ] as const)("%s", (_, currentTime, duration, shown) => {
    expect(shownTime({ currentTime, duration })).toBe(shown);
  });
});
