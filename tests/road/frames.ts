// What a video file shows over time and what its sound carries, measured on frames and samples that ffmpeg
// decodes: stretches where the picture stands still, a region's brightness over time, a tone's onsets.
import { execFileSync } from "node:child_process";
import { statSync } from "node:fs";
import type { Picture } from "../ui/harness/pictures";
import type { Rect } from "../ui/harness/x_server";

export function duration_of(file: string): number {
  return Number(execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file], { encoding: "utf8" }).trim());
}

export function video_stream(file: string): { width: number; height: number; fps: number; frames: number } {
  const out = JSON.parse(execFileSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
    "stream=width,height,avg_frame_rate,r_frame_rate,nb_read_packets", "-of", "json", file], { encoding: "utf8" })) as
    { streams: { width: number; height: number; avg_frame_rate: string; r_frame_rate: string; nb_read_packets: string }[] };
  const s = out.streams[0]!;
  const rate = (r: string) => { const [a, b] = r.split("/").map(Number); return b ? a! / b : a!; };
  return { width: s.width, height: s.height, fps: rate(s.avg_frame_rate) || rate(s.r_frame_rate), frames: Number(s.nb_read_packets) };
}

export function audio_streams(file: string): number {
  return execFileSync("ffprobe", ["-v", "error", "-select_streams", "a", "-show_entries", "stream=index", "-of", "csv=p=0", file], { encoding: "utf8" })
    .trim().split("\n").filter(Boolean).length;
}

// Gray frames of the whole picture (or a region of the source's pixels), `fps` a second, `width` x `height`.
export function gray_frames(file: string, fps: number, width: number, height: number, region?: Rect): Buffer[] {
  const crop = region ? `crop=${region.width}:${region.height}:${region.x}:${region.y},` : "";
  const bytes = execFileSync("ffmpeg", ["-v", "error", "-i", file, "-vf", `${crop}fps=${fps},scale=${width}:${height}:flags=area,format=gray`,
    "-f", "rawvideo", "-"], { maxBuffer: 1 << 30 });
  const size = width * height;
  const out: Buffer[] = [];
  for (let at = 0; at + size <= bytes.length; at += size) out.push(bytes.subarray(at, at + size));
  return out;
}

// How many pixels differ by more than `level` between two gray frames.
export function changed_pixels(a: Buffer, b: Buffer, level = 24): number {
  let n = 0;
  for (let i = 0; i < a.length; i++) if (Math.abs(a[i]! - b[i]!) > level) n++;
  return n;
}

// The longest run of frames that show the same picture as the one before them, in seconds, and where it starts.
export function longest_still(frames: Buffer[], fps: number): { seconds: number; from_s: number } {
  let best = { seconds: 0, from_s: 0 };
  let run_from = 0;
  for (let k = 1; k <= frames.length; k++) {
    const moved = k === frames.length || changed_pixels(frames[k - 1]!, frames[k]!) >= 4;
    if (moved) {
      const seconds = (k - 1 - run_from) / fps;
      if (seconds > best.seconds) best = { seconds, from_s: run_from / fps };
      run_from = k;
    }
  }
  return best;
}

export function mean_of(frame: Buffer): number {
  let sum = 0;
  for (const v of frame) sum += v;
  return sum / frame.length;
}

// The times at which a brightness series crosses up through the middle of its range.
export function rising_edges(values: number[], rate: number): number[] {
  const [low, high] = [Math.min(...values), Math.max(...values)];
  if (high - low < 40) return [];
  const middle = (low + high) / 2;
  const out: number[] = [];
  for (let k = 1; k < values.length; k++) if (values[k - 1]! < middle && values[k]! >= middle) out.push(k / rate);
  return out;
}

// The onsets of a tone of `hz` in 16 kHz samples: 10 ms blocks whose amplitude crosses half its loudest.
export function tone_onsets(samples: Int16Array, hz: number): number[] {
  const rate = 16000;
  const block = 160;
  const amplitudes: number[] = [];
  const coefficient = 2 * Math.cos((2 * Math.PI * hz) / rate);
  for (let start = 0; start + block <= samples.length; start += block) {
    let [s1, s2] = [0, 0];
    for (let i = start; i < start + block; i++) {
      const s0 = samples[i]! + coefficient * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    amplitudes.push((2 * Math.sqrt(Math.max(0, s1 * s1 + s2 * s2 - coefficient * s1 * s2))) / block);
  }
  const loudest = Math.max(...amplitudes);
  const out: number[] = [];
  for (let k = 1; k < amplitudes.length; k++) {
    if (amplitudes[k - 1]! < loudest / 2 && amplitudes[k]! >= loudest / 2 && (out.length === 0 || k / 100 - out.at(-1)! > 0.5)) out.push(k / 100);
  }
  return out;
}

// For each onset of `a`, the nearest of `b` minus it, within `window` seconds.
export function offsets(a: number[], b: number[], window = 1): number[] {
  return paired_offsets(a, b, window).map((p) => p.offset);
}

// For each time of `a`, the nearest time of `b` within `window` as an offset from it, kept with the time of `a`.
export function paired_offsets(a: number[], b: number[], window = 1): { at: number; offset: number }[] {
  const out: { at: number; offset: number }[] = [];
  for (const t of a) {
    const near = b.reduce((best, u) => (Math.abs(u - t) < Math.abs(best - t) ? u : best), Infinity);
    if (Math.abs(near - t) <= window) out.push({ at: t, offset: near - t });
  }
  return out;
}

export const median = (values: number[]) => {
  const sorted = [...values].sort((x, y) => x - y);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)]! : NaN;
};

// The mean difference of two pictures of the same size, over all channels, 0..255.
export function mean_difference(a: Picture, b: Picture): number {
  let sum = 0;
  for (let i = 0; i < a.pixels.length; i++) sum += Math.abs(a.pixels[i]! - b.pixels[i]!);
  return sum / a.pixels.length;
}

// The start times of a file's video frames, from its packets (nothing decoded), in order and from the file's
// start; kept per file while the file stays the same.
const frame_starts_of = new Map<string, { stamp: string; starts: number[] }>();
function frame_starts(file: string): number[] {
  const stat = statSync(file);
  const stamp = `${stat.size}:${stat.mtimeMs}`;
  const known = frame_starts_of.get(file);
  if (known?.stamp === stamp) return known.starts;
  const start = Number(execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=start_time", "-of", "csv=p=0", file], { encoding: "utf8" }).trim()) || 0;
  const starts = execFileSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of", "csv=p=0", file],
    { encoding: "utf8", maxBuffer: 64 << 20 }).split("\n").filter(Boolean).map((l) => Number(l.split(",")[0]) - start).filter(Number.isFinite).sort((a, b) => a - b);
  frame_starts_of.set(file, { stamp, starts });
  return starts;
}

// The start of the frame a player shows at `seconds`: the last one that has started by then. ffmpeg's own seek
// gives the first frame that starts at or after the time, which at 15 frames a second is up to 66 ms later.
export function shown_frame_start(file: string, seconds: number): number {
  const starts = frame_starts(file);
  let shown = starts[0] ?? 0;
  for (const t of starts) {
    if (t > seconds + 0.0005) break;
    shown = t;
  }
  return shown;
}

// The frame shown at `seconds`, scaled to `width` x `height`.
export function scaled_frame(file: string, seconds: number, width: number, height: number): Picture {
  const seek = Math.max(0, shown_frame_start(file, seconds) - 0.0005);
  const pixels = execFileSync("ffmpeg", ["-v", "error", "-ss", seek.toFixed(4), "-i", file, "-frames:v", "1", "-vf", `scale=${width}:${height}:flags=area`,
    "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], { maxBuffer: 256 << 20 });
  if (pixels.length !== width * height * 3) throw new Error(`a frame of ${pixels.length} bytes from ${file} at ${seconds} s`);
  return { width, height, pixels };
}

export function gray_picture(frame: Buffer, width: number, height: number): Picture {
  const pixels = Buffer.alloc(width * height * 3);
  for (let i = 0; i < frame.length; i++) pixels[3 * i] = pixels[3 * i + 1] = pixels[3 * i + 2] = frame[i]!;
  return { width, height, pixels };
}

// The share of pixels of two pictures of the same size that differ by more than `level` in some channel.
export function differing_share(a: Picture, b: Picture, level = 48): number {
  let n = 0;
  for (let i = 0; i < a.pixels.length; i += 3) {
    if (Math.max(Math.abs(a.pixels[i]! - b.pixels[i]!), Math.abs(a.pixels[i + 1]! - b.pixels[i + 1]!), Math.abs(a.pixels[i + 2]! - b.pixels[i + 2]!)) > level) n++;
  }
  return n / (a.pixels.length / 3);
}
