// The look of the document as the export's style configuration: the preview draws from the same values the
// render request carries.
import type { ExportStyleConfig } from "../shell/commands";
import type { ExportState } from "../editor/export_state";

export type Rgb = [number, number, number];

export interface ParsedGradient {
  from: Rgb;
  to: Rgb;
  angle: number;
}

const DEFAULT_GRADIENT_ANGLE = 135;
const FALLBACK_COLOUR = "#0f1114";

// "#abc", "#aabbcc" (blanks ignored) as 0..1 channels; anything else is black.
export function hexToRgb(text: string): Rgb {
  let digits = text.replace(/^#/, "").replace(/\s+/g, "");
  if (/^[0-9a-fA-F]{3}$/.test(digits)) digits = digits.replace(/./g, (c) => c + c);
  if (!/^[0-9a-fA-F]{6}$/.test(digits)) return [0, 0, 0];
  return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16) / 255) as Rgb;
}

// The first and last of the gradient's colours in order, and its angle (135 unless given in degrees); null
// with fewer than two colours.
export function parseGradient(css: string | undefined | null): ParsedGradient | null {
  if (!css) return null;
  const colours: string[] = css.match(/#[0-9a-fA-F]{3,6}/g) ?? [];
  if (colours.length < 2) return null;
  const angleMatch = /linear-gradient\(\s*(-?[\d.]+(?:e[-+]?\d+)?)deg/i.exec(css);
  const angle = angleMatch?.[1] !== undefined ? Number(angleMatch[1]) : DEFAULT_GRADIENT_ANGLE;
  return {
    from: hexToRgb(colours[0] ?? ""),
    to: hexToRgb(colours[colours.length - 1] ?? ""),
    angle: Number.isFinite(angle) ? angle : DEFAULT_GRADIENT_ANGLE,
  };
}

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

export function exportStyleConfig(doc: ExportState): ExportStyleConfig {
  const bg = doc.background;
  const gradient = parseGradient(bg.gradient);
  const background: Rgb = bg.kind === "none" ? [0, 0, 0] : bg.kind === "solid" && bg.color ? hexToRgb(bg.color) : gradient ? gradient.from : hexToRgb(bg.color || FALLBACK_COLOUR);
  // The kind the user chose wins: a gradient picked earlier stays stored under a solid colour chosen later.
  const kind = bg.kind === "blur" ? "blur" : bg.kind === "image" ? "image" : bg.kind === "gradient" && gradient ? "gradient" : "solid";
  const strength = doc.layout.motionBlurStrength;
  return {
    padding: doc.layout.padding,
    corner_radius: doc.layout.cornerRadius,
    background,
    shadow: doc.layout.shadow === "none" ? 0 : doc.layout.shadowIntensity,
    background_kind: kind,
    gradient_from: gradient ? gradient.from : null,
    gradient_to: gradient ? gradient.to : null,
    gradient_angle: gradient ? gradient.angle : null,
    gradient_animated: bg.kind === "gradient" ? (bg.gradientAnimated ?? false) : false,
    gradient_speed: bg.kind === "gradient" ? (bg.gradientSpeed ?? 0.15) : 0,
    blur_amount: bg.kind === "blur" ? (bg.blurAmount ?? 0.65) : 0,
    dim_amount: bg.kind === "blur" ? (bg.dimAmount ?? 0.35) : 0,
    image_data_url: bg.kind === "image" ? (bg.imageDataUrl ?? null) : null,
    image_fit: bg.imageFit ?? "cover",
    camera_enabled: doc.camera.enabled,
    camera_x: doc.camera.x,
    camera_y: doc.camera.y,
    camera_scale: doc.camera.scale,
    camera_radius: doc.camera.radius,
    crop_x: doc.canvas.crop.x,
    crop_y: doc.canvas.crop.y,
    crop_width: doc.canvas.crop.width,
    crop_height: doc.canvas.crop.height,
    motion_blur: doc.layout.motionBlur,
    motion_blur_strength: typeof strength === "number" && Number.isFinite(strength) ? clamp01(strength) : 0.35,
  };
}
