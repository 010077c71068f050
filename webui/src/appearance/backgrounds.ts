// The backgrounds the front end delivers (wallpapers, gradient tiles, gradients, colours) and the rules that
// tie the background panel's tabs to the document's background section.
import { DEFAULT_WALLPAPER_URL } from "../editor/default_wallpaper";
import type { ExportState } from "../editor/export_state";
import { gradientCss, gradientLayout } from "../preview/preview_geometry";
import { parseGradient } from "../preview/style_config";

export type Background = ExportState["background"];

export interface Picture {
  id: string;
  url: string;
  thumbnail: string;
}

const fullImages = import.meta.glob<string>("./images/*.jpg", { eager: true, import: "default" });
const thumbnails = import.meta.glob<string>("./images/thumbs/*.jpg", { eager: true, import: "default" });

const picture = (id: string, url: string): Picture => ({ id, url, thumbnail: thumbnails[`./images/thumbs/${id}.jpg`] ?? url });
const idOf = (path: string) => path.replace(/^.*\//, "").replace(/\.jpg$/, "");

export const GRADIENT_IMAGE_IDS = ["violet-gradient", "coral-gradient", "rose-gradient", "ocean-gradient"] as const;
const NUMBERED = Array.from({ length: 8 }, (_, i) => `macos-${i + 1}`);

const byPath = Object.keys(fullImages).sort();
const photographic = byPath.map(idOf).filter((id) => !NUMBERED.includes(id) && !(GRADIENT_IMAGE_IDS as readonly string[]).includes(id));

// The default wallpaper first, the other photographic ones by file path, then the numbered ones.
export const WALLPAPERS: Picture[] = [
  picture("default", DEFAULT_WALLPAPER_URL),
  ...photographic.map((id) => picture(id, fullImages[`./images/${id}.jpg`]!)),
  ...NUMBERED.map((id) => picture(id, fullImages[`./images/${id}.jpg`]!)),
];

export const GRADIENT_IMAGES: Picture[] = GRADIENT_IMAGE_IDS.map((id) => picture(id, fullImages[`./images/${id}.jpg`]!));

export const GRADIENTS = [
  "linear-gradient(135deg, #FBC8B4, #2447B1)",
  "linear-gradient(to right, #4facfe 0%, #00f2fe 100%)",
  "linear-gradient(to top, #30cfd0 0%, #330867 100%)",
  "linear-gradient(to right, #fa709a 0%, #fee140 100%)",
  "linear-gradient(120deg, #84fab0 0%, #8fd3f4 100%)",
  "linear-gradient(to top, #c471f5 0%, #fa71cd 100%)",
] as const;

export const COLOUR_GRADIENTS = [
  { id: "citrus-gradient", gradient: "linear-gradient(135deg, #FDE68A, #7C3AED)" },
  { id: "lagoon-gradient", gradient: "linear-gradient(135deg, #22D3EE, #312E81)" },
] as const;

export const SOLID_COLOURS = ["#000000", "#0F1115", "#1E1E24", "#2C3E50", "#16A085", "#27AE60", "#2980B9", "#8E44AD", "#D35400", "#C0392B", "#BDC3C7", "#7F8C8D"] as const;

export const DEFAULT_BLUR = 0.65;
export const DEFAULT_DIM = 0.35;
export const DEFAULT_GRADIENT_SPEED = 0.15;

export type BackgroundTab = "wallpaper" | "gradient" | "color" | "image";

const isWallpaper = (url: string | undefined) => !!url && WALLPAPERS.some((w) => w.url === url);
const isGradientImage = (url: string | undefined) => !!url && GRADIENT_IMAGES.some((g) => g.url === url);
const isColourGradient = (gradient: string | undefined) => !!gradient && COLOUR_GRADIENTS.some((g) => g.gradient === gradient);

// The tab the panel first shows for a background; null for the blurred picture, which no tab shows.
export function backgroundTabOf(bg: Background): BackgroundTab | null {
  if (bg.kind === "blur") return null;
  if (bg.kind === "gradient") return isColourGradient(bg.gradient) ? "color" : "gradient";
  if (bg.kind === "solid") return "color";
  if (bg.kind === "image") {
    if (isGradientImage(bg.imageDataUrl)) return "color";
    if (isWallpaper(bg.imageDataUrl)) return "wallpaper";
    return "image";
  }
  return "color";
}

// The background once the user picks a tab: the tab's kind, keeping what of the current one fits it.
export function switchBackgroundTab(bg: Background, tab: BackgroundTab): Background {
  switch (tab) {
    case "wallpaper":
      return { ...bg, kind: "image", imageDataUrl: isWallpaper(bg.imageDataUrl) ? bg.imageDataUrl : WALLPAPERS[0]!.url };
    case "gradient":
      return { ...bg, kind: "gradient", gradient: bg.gradient ?? GRADIENTS[0] };
    case "color": {
      const kind = isGradientImage(bg.imageDataUrl) ? "image" : isColourGradient(bg.gradient) ? "gradient" : "solid";
      return { ...bg, kind, color: bg.color || "#000000" };
    }
    case "image": {
      const delivered = isWallpaper(bg.imageDataUrl) || isGradientImage(bg.imageDataUrl);
      return { ...bg, kind: "image", imageDataUrl: delivered ? undefined : bg.imageDataUrl };
    }
  }
}

// A swatch of a gradient drawn as the preview draws the background, so what is picked is what shows.
export function gradientSwatchCss(gradient: string, width: number, height: number): string {
  const parsed = parseGradient(gradient);
  if (!parsed) return gradient;
  return gradientCss(parsed.from, parsed.to, gradientLayout(parsed.angle, width, height));
}
