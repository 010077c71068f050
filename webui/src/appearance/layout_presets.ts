// The built-in layout presets. Applying one replaces the background section with the preset's kind and colour
// or gradient, lays its layout values over the current layout, and sets what else it names.
import type { AspectRatio, ExportState } from "../editor/export_state";
import { GRADIENTS, type Background } from "./backgrounds";
import type { TextKey } from "../i18n/tables/en";

export interface LayoutPreset {
  id: string;
  // Text keys of the preset's name and its line.
  title: TextKey;
  description: TextKey;
  background: Pick<Background, "kind"> & Partial<Pick<Background, "color" | "gradient">>;
  layout: Pick<ExportState["layout"], "padding" | "cornerRadius" | "shadow" | "shadowIntensity">;
  cursor?: Partial<ExportState["cursor"]>;
  aspectRatio?: AspectRatio;
}

export const LAYOUT_PRESETS: LayoutPreset[] = [
  {
    id: "clean-dark",
    title: "layoutPresets.cleanDark",
    description: "layoutPresets.cleanDarkHint",
    background: { kind: "solid", color: "#0f1114" },
    layout: { padding: 0.08, cornerRadius: 36, shadow: "soft", shadowIntensity: 0.45 },
    cursor: { visible: true, scale: 1.5 },
  },
  {
    id: "soft-light",
    title: "layoutPresets.softLight",
    description: "layoutPresets.softLightHint",
    background: { kind: "solid", color: "#ebe5d8" },
    layout: { padding: 0.1, cornerRadius: 42, shadow: "soft", shadowIntensity: 0.25 },
  },
  {
    id: "gradient-blue",
    title: "layoutPresets.gradientBlue",
    description: "layoutPresets.gradientBlueHint",
    background: { kind: "gradient", gradient: GRADIENTS[1] },
    layout: { padding: 0.1, cornerRadius: 40, shadow: "strong", shadowIntensity: 0.55 },
  },
  {
    id: "gradient-sunset",
    title: "layoutPresets.gradientSunset",
    description: "layoutPresets.gradientSunsetHint",
    background: { kind: "gradient", gradient: GRADIENTS[3] },
    layout: { padding: 0.12, cornerRadius: 48, shadow: "strong", shadowIntensity: 0.6 },
  },
  {
    id: "vertical-short",
    title: "layoutPresets.verticalShort",
    description: "layoutPresets.verticalShortHint",
    background: { kind: "solid", color: "#101f38" },
    layout: { padding: 0.14, cornerRadius: 52, shadow: "soft", shadowIntensity: 0.5 },
    aspectRatio: "9:16",
  },
  {
    id: "square-social",
    title: "layoutPresets.squareSocial",
    description: "layoutPresets.squareSocialHint",
    background: { kind: "solid", color: "#151515" },
    layout: { padding: 0.16, cornerRadius: 56, shadow: "soft", shadowIntensity: 0.45 },
    aspectRatio: "1:1",
  },
];

// The background section a preset leaves: only its kind and colour or gradient, the rest as a new section has.
function presetBackground(preset: LayoutPreset): Background {
  return { kind: preset.background.kind, color: preset.background.color ?? "#000000", gradient: preset.background.gradient, gradientAnimated: false, gradientSpeed: 0.15, imageFit: "cover" };
}

export function applyLayoutPreset(doc: ExportState, preset: LayoutPreset): ExportState {
  return {
    ...doc,
    background: presetBackground(preset),
    layout: { ...doc.layout, ...preset.layout },
    cursor: preset.cursor ? { ...doc.cursor, ...preset.cursor } : doc.cursor,
    canvas: preset.aspectRatio ? { ...doc.canvas, aspectRatio: preset.aspectRatio } : doc.canvas,
  };
}
