// What a screenshot or a video frame shows, and what a sound carries: decoded with the real tools (ImageMagick,
// ffmpeg) and measured here, so a scenario can compare the preview's picture with the exported file's.
import { execFileSync } from "node:child_process";

export interface Picture {
  width: number;
  height: number;
  pixels: Buffer;  // RGB, 8 bits each, row by row
}

export interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

// A PNG (a page or screen screenshot) as RGB.
export function picture_of_png(png: Buffer): Picture {
  const [width, height] = execFileSync("identify", ["-format", "%w %h", "png:-"], { input: png, encoding: "utf8" }).trim().split(" ").map(Number);
  const pixels = execFileSync("convert", ["png:-", "-depth", "8", "rgb:-"], { input: png, maxBuffer: 64 << 20 });
  return { width: width!, height: height!, pixels };
}

// The part of a picture inside a rectangle (clipped to the picture).
export function crop_picture(p: Picture, x: number, y: number, width: number, height: number): Picture {
  const [x0, y0] = [Math.max(0, Math.round(x)), Math.max(0, Math.round(y))];
  const [w, h] = [Math.min(p.width - x0, Math.round(width)), Math.min(p.height - y0, Math.round(height))];
  const pixels = Buffer.alloc(w * h * 3);
  for (let row = 0; row < h; row++) p.pixels.copy(pixels, row * w * 3, ((y0 + row) * p.width + x0) * 3, ((y0 + row) * p.width + x0 + w) * 3);
  return { width: w, height: h, pixels };
}

// One frame of a video file at `seconds`, at its own size, as RGB.
export function frame_of_video(file: string, seconds: number, width: number, height: number): Picture {
  const pixels = execFileSync("ffmpeg", ["-v", "error", "-ss", seconds.toFixed(3), "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
    { maxBuffer: 64 << 20 });
  if (pixels.length !== width * height * 3) throw new Error(`a frame of ${pixels.length} bytes from ${file} at ${seconds} s`);
  return { width, height, pixels };
}

const clip = (p: Picture, b: Box): Box => ({
  x0: Math.max(0, Math.floor(b.x0)), y0: Math.max(0, Math.floor(b.y0)),
  x1: Math.min(p.width - 1, Math.ceil(b.x1)), y1: Math.min(p.height - 1, Math.ceil(b.y1)),
});

function box_of(p: Picture, within: Box, keep: (i: number) => boolean): Box | null {
  const w = clip(p, within);
  let box: Box | null = null;
  for (let y = w.y0; y <= w.y1; y++) {
    for (let x = w.x0; x <= w.x1; x++) {
      if (!keep((y * p.width + x) * 3)) continue;
      box = box ? { x0: Math.min(box.x0, x), y0: Math.min(box.y0, y), x1: Math.max(box.x1, x), y1: Math.max(box.y1, y) } : { x0: x, y0: y, x1: x, y1: y };
    }
  }
  return box;
}

// The box of the pixels inside `within` that differ between two pictures of the same size, or null.
export function changed_box(a: Picture, b: Picture, within: Box): Box | null {
  return box_of(a, within, (i) =>
    Math.abs(a.pixels[i]! - b.pixels[i]!) + Math.abs(a.pixels[i + 1]! - b.pixels[i + 1]!) + Math.abs(a.pixels[i + 2]! - b.pixels[i + 2]!) >= 60);
}

// The box of the pixels inside `within` that are near-white in `a` and differ in `b` (a cursor's outline drawn
// in one picture and not the other, apart from its shadow), or null.
export function changed_white_box(a: Picture, b: Picture, within: Box): Box | null {
  return box_of(a, within, (i) =>
    Math.min(a.pixels[i]!, a.pixels[i + 1]!, a.pixels[i + 2]!) >= 200 &&
    Math.abs(a.pixels[i]! - b.pixels[i]!) + Math.abs(a.pixels[i + 1]! - b.pixels[i + 1]!) + Math.abs(a.pixels[i + 2]! - b.pixels[i + 2]!) >= 60);
}

// The box of the near-white pixels inside `within` (the cursor's outline over a dark screen), or null.
export function white_box(p: Picture, within: Box): Box | null {
  return box_of(p, within, (i) => Math.min(p.pixels[i]!, p.pixels[i + 1]!, p.pixels[i + 2]!) >= 200);
}

// The direction in which a picture's background darkens, in degrees, in the box's own 0..1 coordinates (0 runs
// left to right, 90 top to bottom): a plane fitted by least squares to the brightness of a band along the box's
// edges, `band` of its width and height deep, leaving out the corners (rounded on screen).
export function darkening_angle(p: Picture, box: Box, band: number): number {
  const [w, h] = [box.x1 - box.x0, box.y1 - box.y0];
  // Sums for gray = a + b u + c v over the band.
  let [n, su, sv, suu, svv, suv, sg, sug, svg] = [0, 0, 0, 0, 0, 0, 0, 0, 0];
  for (let y = Math.ceil(box.y0); y < box.y1; y++) {
    for (let x = Math.ceil(box.x0); x < box.x1; x++) {
      const [u, v] = [(x + 0.5 - box.x0) / w, (y + 0.5 - box.y0) / h];
      const edge_u = u < band || u > 1 - band;
      const edge_v = v < band || v > 1 - band;
      if (edge_u === edge_v) continue;  // inside, or a corner
      if (edge_u ? v < 0.15 || v > 0.85 : u < 0.15 || u > 0.85) continue;
      const i = (y * p.width + x) * 3;
      const g = 0.299 * p.pixels[i]! + 0.587 * p.pixels[i + 1]! + 0.114 * p.pixels[i + 2]!;
      n++; su += u; sv += v; suu += u * u; svv += v * v; suv += u * v; sg += g; sug += u * g; svg += v * g;
    }
  }
  // Centred normal equations for b and c.
  const [cuu, cvv, cuv] = [suu - (su * su) / n, svv - (sv * sv) / n, suv - (su * sv) / n];
  const [cug, cvg] = [sug - (su * sg) / n, svg - (sv * sg) / n];
  const det = cuu * cvv - cuv * cuv;
  const b = (cug * cvv - cvg * cuv) / det;
  const c = (cvg * cuu - cug * cuv) / det;
  return (Math.atan2(-c, -b) * 180) / Math.PI;
}

// The difference of two directions in degrees, 0..180.
export function angle_between(a: number, b: number): number {
  const d = Math.abs((((a - b) % 360) + 360) % 360);
  return Math.min(d, 360 - d);
}

// The amplitude (of full scale 32768) of a tone of `hz` in 16-bit mono samples, and its share of their power:
// the Goertzel filter at that frequency.
export function tone_in(samples: Int16Array, rate: number, hz: number): { amplitude: number; share: number } {
  const coefficient = 2 * Math.cos((2 * Math.PI * hz) / rate);
  let [s1, s2, power] = [0, 0, 0];
  for (const x of samples) {
    const s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
    power += x * x;
  }
  const n = samples.length;
  const amplitude = (2 * Math.sqrt(Math.max(0, s1 * s1 + s2 * s2 - coefficient * s1 * s2))) / n;
  return { amplitude, share: power > 0 ? (amplitude * amplitude) / 2 / (power / n) : 0 };
}

// A file's first audio stream as 16 kHz mono samples (ffmpeg), or null without one.
export function audio_of(file: string): Int16Array | null {
  const streams = execFileSync("ffprobe", ["-v", "error", "-select_streams", "a", "-show_entries", "stream=index", "-of", "csv=p=0", file], { encoding: "utf8" });
  if (!streams.trim()) return null;
  const bytes = execFileSync("ffmpeg", ["-v", "error", "-i", file, "-map", "0:a:0", "-ac", "1", "-ar", "16000", "-f", "s16le", "-"], { maxBuffer: 256 << 20 });
  return new Int16Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 2));
}

// The loudest stretch of `block_s` seconds of a tone in the samples: its amplitude and share.
export function loudest_tone(samples: Int16Array, rate: number, hz: number, block_s = 0.1): { amplitude: number; share: number; at_s: number } {
  const block = Math.round(rate * block_s);
  let best = { amplitude: 0, share: 0, at_s: 0 };
  for (let start = 0; start + block <= samples.length; start += block) {
    const found = tone_in(samples.subarray(start, start + block), rate, hz);
    if (found.amplitude > best.amplitude) best = { ...found, at_s: start / rate };
  }
  return best;
}
