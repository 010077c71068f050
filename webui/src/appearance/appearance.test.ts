import { describe, expect, it } from "vitest";
import { DEFAULT_WALLPAPER_URL } from "../editor/default_wallpaper";
import { newExportState, type ExportState } from "../editor/export_state";
import { exportStyleConfig } from "../preview/style_config";
import { backgroundTabOf, COLOUR_GRADIENTS, GRADIENT_IMAGES, GRADIENTS, gradientSwatchCss, SOLID_COLOURS, switchBackgroundTab, WALLPAPERS, type Background } from "./backgrounds";
import { applyLayoutPreset, LAYOUT_PRESETS } from "./layout_presets";
import { translate } from "../i18n/lookup";

const bg = (patch: Partial<Background>): Background => ({ ...newExportState(5).background, ...patch });

describe("the delivered backgrounds", () => {
  it("has 24 wallpapers, the default first, the numbered ones last, and the counts the panels show", () => {
    expect(WALLPAPERS).toHaveLength(24);
    expect(WALLPAPERS[0]!.url).toBe(DEFAULT_WALLPAPER_URL);
    expect(WALLPAPERS.slice(16).map((w) => w.id)).toEqual(Array.from({ length: 8 }, (_, i) => `macos-${i + 1}`));
    const photographic = WALLPAPERS.slice(1, 16).map((w) => w.id);
    expect(photographic).toEqual([...photographic].sort());
    expect(new Set(WALLPAPERS.map((w) => w.url)).size).toBe(24);
    expect(GRADIENT_IMAGES.map((g) => g.id)).toEqual(["violet-gradient", "coral-gradient", "rose-gradient", "ocean-gradient"]);
    expect([GRADIENTS.length, COLOUR_GRADIENTS.length, SOLID_COLOURS.length]).toEqual([6, 2, 12]);
  });

  it("draws a gradient swatch as the preview draws the background", () => {
    // A keyword direction is read as 135 degrees, the preview draws it at -135 degrees on a square box.
    expect(gradientSwatchCss(GRADIENTS[1], 1, 1)).toMatch(/^linear-gradient\(-135deg, rgb\(79, 172, 254\) [\d.]+%, rgb\(0, 242, 254\) [\d.]+%\)$/);
  });
});

describe("the background panel's tabs", () => {
  it.each([
    ["a colour-tab gradient", bg({ kind: "gradient", gradient: COLOUR_GRADIENTS[0].gradient }), "color"],
    ["another gradient", bg({ kind: "gradient", gradient: GRADIENTS[2] }), "gradient"],
    ["a solid colour", bg({ kind: "solid", color: "#16A085" }), "color"],
    ["a gradient image", bg({ kind: "image", imageDataUrl: GRADIENT_IMAGES[1]!.url }), "color"],
    ["the default wallpaper", bg({}), "wallpaper"],
    ["the user's image", bg({ kind: "image", imageDataUrl: "data:image/png;base64,AAAA" }), "image"],
    ["the blurred picture", bg({ kind: "blur" }), null],
    ["no background", bg({ kind: "none" }), "color"],
  ])("first shows the right tab for %s", (_, background, tab) => {
    expect(backgroundTabOf(background)).toBe(tab);
  });

  it.each([
    ["wallpaper keeps a delivered wallpaper", bg({ imageDataUrl: WALLPAPERS[5]!.url }), "wallpaper", { kind: "image", imageDataUrl: WALLPAPERS[5]!.url }],
    ["wallpaper takes the first for another image", bg({ imageDataUrl: "data:x" }), "wallpaper", { kind: "image", imageDataUrl: WALLPAPERS[0]!.url }],
    ["gradient takes gradient 1 without one", bg({}), "gradient", { kind: "gradient", gradient: GRADIENTS[0] }],
    ["gradient keeps the current gradient", bg({ gradient: GRADIENTS[4] }), "gradient", { kind: "gradient", gradient: GRADIENTS[4] }],
    ["color keeps a gradient image", bg({ imageDataUrl: GRADIENT_IMAGES[0]!.url }), "color", { kind: "image" }],
    ["color keeps a colour-tab gradient", bg({ kind: "gradient", gradient: COLOUR_GRADIENTS[1].gradient }), "color", { kind: "gradient" }],
    ["color is solid otherwise, black without a colour", bg({ color: "" }), "color", { kind: "solid", color: "#000000" }],
    ["image drops a delivered wallpaper", bg({}), "image", { kind: "image", imageDataUrl: undefined }],
    ["image keeps the user's picture", bg({ kind: "solid", imageDataUrl: "data:y" }), "image", { kind: "image", imageDataUrl: "data:y" }],
  ] as const)("switching: %s", (_, background, tab, expected) => {
    expect(switchBackgroundTab(background, tab)).toMatchObject(expected);
  });
});

describe("the layout presets", () => {
  const doc: ExportState = { ...newExportState(5), cursor: { ...newExportState(5).cursor, scale: 3, smoothing: 0.2, visible: false } };
  const preset = (id: string) => LAYOUT_PRESETS.find((p) => p.id === id)!;

  it("are six, in order", () => {
    expect(LAYOUT_PRESETS.map((p) => translate("en", p.title))).toEqual(["Clean Dark", "Soft Light", "Gradient Blue", "Gradient Sunset", "Vertical Short", "Square Social"]);
  });

  it("Vertical Short sets 9:16 and its layout, replaces the background and keeps the cursor", () => {
    const applied = applyLayoutPreset(doc, preset("vertical-short"));
    expect(applied.canvas.aspectRatio).toBe("9:16");
    expect(applied.layout).toEqual({ ...doc.layout, padding: 0.14, cornerRadius: 52, shadow: "soft", shadowIntensity: 0.5 });
    expect(applied.background).toMatchObject({ kind: "solid", color: "#101f38" });
    expect(applied.background.imageDataUrl).toBeUndefined();
    expect(applied.cursor).toEqual(doc.cursor);
    expect(exportStyleConfig(applied)).toMatchObject({ background_kind: "solid", padding: 0.14, corner_radius: 52, shadow: 0.5 });
  });

  it.each([
    ["clean-dark", { canvas: { aspectRatio: "source" }, cursor: { visible: true, scale: 1.5, smoothing: 0.2 }, background: { kind: "solid", color: "#0f1114" } }],
    ["gradient-blue", { layout: { padding: 0.1, cornerRadius: 40, shadow: "strong", shadowIntensity: 0.55 }, background: { kind: "gradient", gradient: GRADIENTS[1] } }],
    ["gradient-sunset", { layout: { padding: 0.12, cornerRadius: 48, shadow: "strong", shadowIntensity: 0.6 }, background: { kind: "gradient", gradient: GRADIENTS[3] } }],
    ["soft-light", { layout: { padding: 0.1, cornerRadius: 42, shadow: "soft", shadowIntensity: 0.25 }, background: { color: "#ebe5d8" } }],
    ["square-social", { canvas: { aspectRatio: "1:1" }, layout: { padding: 0.16, cornerRadius: 56, shadow: "soft", shadowIntensity: 0.45 }, background: { color: "#151515" } }],
  ] as const)("%s sets its values", (id, expected) => {
    expect(applyLayoutPreset(doc, preset(id))).toMatchObject(expected);
  });
});
