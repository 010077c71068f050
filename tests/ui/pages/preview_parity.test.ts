// The editor's preview against the export's rules: fixture projects made from the shared vectors of
// tests/fixtures/parity, opened in the built editor; at each vector time the elements the preview draws must
// show the vector's values.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import type { Browser, Page } from "playwright-core";
import { launch_chromium, start_pages, type Answer, type Pages } from "../harness/pages";
import { repo_root } from "../harness/bridge_source";
import { picture_of_png } from "../harness/pictures";

// The export's one-frame tool: draws a frame of a look with the real renderer.
const render_frame_tool = path.join(process.env.PV_BUILD_DIR ?? path.join(repo_root, "build"), "bin/pennyvale-render-frame");

type Loose = any;  // the vectors are trusted test data
const vectors = (file: string): Loose[] => JSON.parse(readFileSync(path.join(repo_root, "tests/fixtures/parity", file), "utf8"));
const vector = (file: string, name: string): Loose => {
  const found = vectors(file).find((c) => c.name === name);
  if (!found) throw new Error(`no vector "${name}" in ${file}`);
  return found;
};

// The preview draws the cursor, rings and labels 35 ms after the video's own time.
const SYNC_S = 0.035;
// The media clock keeps whole microseconds (rounded down): the video time whose drawing time is just past t,
// so that a vector time on the start of a label or click counts as inside it, as it does in the vector.
const video_time_for = (t: number) => (Math.round((t - SYNC_S) * 1e6) + 2) / 1e6;
const DURATION_S = 13;

let browser: Browser;
let folder: string;
let video_file: string;
beforeAll(async () => {
  browser = await launch_chromium(["--autoplay-policy=no-user-gesture-required"]);
  folder = mkdtempSync(path.join(tmpdir(), "pv-preview-parity-"));
  // One short picture for every project, with a key frame every few frames so seeks land quickly.
  video_file = path.join(folder, "video.mp4");
  execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", `testsrc2=size=320x180:rate=30:duration=${DURATION_S}`,
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "6", "-y", video_file]);
}, 120000);
afterAll(async () => {
  await browser?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// What the program sends for fields a vector leaves out.
const METADATA_DEFAULTS = {
  start_time_ns: 0, screen_width: 0, screen_height: 0, frame_rate: 0, scale_factor: 1, display_origin_x: 0, display_origin_y: 0,
  display_points_width: 0, display_points_height: 0, video_start_delay_ns: 0, precise_duration: null,
};

interface Project {
  name: string;
  metadata: Loose;  // without its events
  events?: Loose[];
  frame_events?: Loose[];
  camera_path?: Loose[];
  cursor?: Record<string, unknown>;  // the document's cursor section
  layout?: Record<string, unknown>;  // the document's layout section
  background?: Record<string, unknown>;  // the document's background section
  video?: boolean | string;  // false: no raw.mp4 in the folder; a file: that one in place of the test picture
}

// The editor on a project folder, as the main window opens the project it finds left open.
async function open_editor(project: Project, more: Record<string, Answer> = {}): Promise<{ ui: Pages; page: Page; dir: string }> {
  const dir = path.join(folder, project.name.replace(/\W+/g, "-"));
  mkdirSync(dir, { recursive: true });
  if (project.video !== false) execFileSync("cp", [typeof project.video === "string" ? project.video : video_file, path.join(dir, "raw.mp4")]);
  const document = {
    schema_version: 1, id: project.name, name: project.name, created_at_ms: 1, updated_at_ms: 2, duration_seconds: DURATION_S,
    is_open: true, status: "editing", editor_state: { exportState: { cursor: project.cursor ?? {}, layout: project.layout ?? {}, ...(project.background ? { background: project.background } : {}) } },
  };
  const ui = await start_pages({
    browser,
    asset_roots: [folder],
    viewport: { width: 1600, height: 1000 },
    fixtures: {
      get_recording_status: { is_recording: false, is_paused: false, elapsed_ms: 0, screen_width: 1920, screen_height: 1080, output_dir: null },
      get_displays: [{ id: 1, name: "Screen 1", width: 1920, height: 1080, scale_factor: 1, x: 0, y: 0, is_main: true }],
      check_for_update: { available: false },
      list_recent_projects: [],
      get_recovery_project: { ...document, path: dir, can_open: true },
      set_project_open_state: null,
      set_editor_mode: null,
      load_project_document: document,
      save_project_editor_state: document,
      load_camera_recording_layout: null,
      load_project_transcript: null,
      get_transcription_model_catalog: { selected_model_id: null, ready: false, models: [], active_download: null },
      get_recording_metadata: { ...METADATA_DEFAULTS, ...project.metadata, events: [], frame_events: [] },
      load_frame_events: project.frame_events ?? [],
      load_recording_events: project.events ?? [],
      load_zoom_segments: [],
      save_zoom_segments: null,
      generate_auto_zoom_plan: (call) => ({ segments: (call.args as { segments: unknown[] | null }).segments ?? [], cameraPath: project.camera_path ?? [] }),
      path_exists: (call) => project.video !== false && (call.args as { path: string }).path === path.join(dir, "raw.mp4"),
      ...more,
    },
  });
  const page = await ui.open("main");
  return { ui, page, dir };
}

// The preview's video loaded, and paused with the editor's own button (the editor plays a project it opens).
async function video_ready(ui: Pages, page: Page): Promise<void> {
  try {
    await page.waitForFunction(() => {
      const v = document.querySelector<HTMLVideoElement>("[data-preview-video]");
      return !!v && v.readyState >= 2;
    }, undefined, { timeout: 30000 });
    const pause = page.locator('button[aria-label="Pause"]');
    if (await pause.count()) await pause.click();
    await page.waitForFunction(() => {
      const v = document.querySelector<HTMLVideoElement>("[data-preview-video]")!;
      return v.paused && !v.seeking && document.querySelector('button[aria-label="Play"]') !== null;
    }, undefined, { timeout: 30000 });
  } catch (error) {
    const state = await page.evaluate(() => {
      const v = document.querySelector<HTMLVideoElement>("[data-preview-video]");
      return v ? { src: v.src, readyState: v.readyState, time: v.currentTime, error: v.error?.message ?? null } : document.body.innerText.slice(0, 300);
    });
    throw new Error(`${(error as Error).message}; the video: ${JSON.stringify(state)}; console: ${JSON.stringify(ui.console.slice(-15))}`);
  }
}

interface Shown {
  time: number;
  cursor: { left: number; top: number; opacity: number; shape: number } | null;
  ring: { left: number; top: number; diameter: number; opacity: number } | null;
  picture_height: number;  // the recorded picture's height on the page before the zoom
  label: { text: string; opacity: number } | null;
  transform: string;
}

// Seeks the video and reads what the preview drew for that moment (after the seek's own paint).
async function shown_at(page: Page, time: number): Promise<Shown> {
  return page.evaluate((t) => new Promise<Shown>((done) => {
    const v = document.querySelector<HTMLVideoElement>("[data-preview-video]")!;
    const element = (name: string) => document.querySelector<HTMLElement>(`[data-${name}]`)!;
    const visible = (e: HTMLElement) => e.style.display !== "none" && e.style.display !== "";
    const read = (): Shown => {
      const cursor = element("cursor");
      const ring = element("click-ring");
      const label = element("shortcut-label");
      return {
        time: v.currentTime,
        cursor: visible(cursor) ? { left: parseFloat(cursor.style.left), top: parseFloat(cursor.style.top), opacity: Number(cursor.style.opacity), shape: Number(cursor.dataset.shape) } : null,
        ring: visible(ring) ? { left: parseFloat(ring.style.left), top: parseFloat(ring.style.top), diameter: parseFloat(ring.style.width), opacity: Number(ring.style.opacity) } : null,
        label: visible(label) ? { text: label.textContent ?? "", opacity: Number(label.style.opacity) } : null,
        transform: element("preview-picture").style.transform,
        picture_height: element("preview-picture").clientHeight,
      };
    };
    v.addEventListener("seeked", () => requestAnimationFrame(() => done(read())), { once: true });
    v.currentTime = t;
  }), time);
}

const numbers = (text: string) => (text.match(/-?\d+(\.\d+)?(e-?\d+)?/g) ?? []).map(Number);
// Styles keep about six significant digits.
const close = (actual: number, wanted: number, what: string) => expect(Math.abs(actual - wanted), `${what}: ${actual} for ${wanted}`).toBeLessThan(1e-4 * Math.max(1, Math.abs(wanted)));

describe("the preview shows what the export renders", () => {
  it("clicks and shortcut labels: the ring's size and fade, the label's text and fade", async () => {
    const v = vector("shortcuts.json", "a session of clicks and shortcuts on absolute stamps");
    const { events, ...metadata } = v.input.metadata;
    const { ui, page } = await open_editor({ name: "overlay", metadata: { frame_rate: 30, ...metadata }, events });
    try {
      await video_ready(ui, page);
      const times: number[] = v.input.times;
      for (const [i, t] of times.entries()) {
        const want = v.expect.frames[i];
        const shown = await shown_at(page, video_time_for(t));
        const at = `t = ${t} (video ${shown.time})`;
        expect(shown.time + SYNC_S - t, at).toBeGreaterThanOrEqual(0);
        expect(shown.time + SYNC_S - t, at).toBeLessThan(1e-5);
        if (want.click_kind === 2) {
          expect(shown.ring, at).toBeNull();
        } else {
          expect(shown.ring, at).not.toBeNull();
          // As the export draws it: a radius of 0.008 + 0.035 x progress of the recorded picture's height.
          close(shown.ring!.diameter, 2 * (0.008 + 0.035 * want.click_progress) * shown.picture_height, `${at} ring diameter`);
          close(shown.ring!.opacity, 1 - want.click_progress, `${at} ring opacity`);
          close(shown.ring!.left, want.click_x * 100, `${at} ring x`);
          close(shown.ring!.top, want.click_y * 100, `${at} ring y`);
        }
        if (want.label === null) {
          expect(shown.label, at).toBeNull();
        } else {
          expect(shown.label?.text, at).toBe(want.label);
          close(shown.label!.opacity, want.opacity, `${at} label opacity`);
        }
      }
      expect(ui.page_errors).toEqual([]);
    } finally {
      await ui.stop();
    }
  }, 120000);

  it("the cursor: smoothed, with its shapes and its idle fade, where the samples put it", async () => {
    const v = vector("cursor.json", "a curved path with changing shapes, smoothed and fading");
    const size = 1000;
    const metadata = { frame_rate: v.input.frame_rate, screen_width: size, screen_height: size, scale_factor: 1, display_points_width: size, display_points_height: size, precise_duration: DURATION_S };
    const { ui, page } = await open_editor({
      name: "cursor", metadata, frame_events: v.input.frame_events,
      cursor: { smoothing: v.input.smoothing, hideWhenIdle: v.input.hide_when_idle },
    });
    try {
      await video_ready(ui, page);
      let checked = 0;
      for (const sample of v.expect.samples) {
        // The frame a video time shows is round((time + 35 ms) x rate): frames before 35 ms are never shown.
        const time = sample.frame_index / v.input.frame_rate - SYNC_S;
        if (time < 0) continue;
        const shown = await shown_at(page, time);
        const at = `frame ${sample.frame_index}`;
        expect(shown.cursor, at).not.toBeNull();
        close(shown.cursor!.left, (sample.x / size) * 100, `${at} x`);
        close(shown.cursor!.top, (sample.y / size) * 100, `${at} y`);
        close(shown.cursor!.opacity, sample.opacity, `${at} opacity`);
        expect(shown.cursor!.shape, at).toBe(sample.shape);
        checked++;
      }
      expect(checked).toBeGreaterThan(6);
      expect(ui.page_errors).toEqual([]);
    } finally {
      await ui.stop();
    }
  }, 120000);

  // The exported frame is a plain rectangle of background with the picture's corners rounded by a share of the
  // output's shorter side; the preview's box must draw the same, its own corners square. A white picture on a
  // solid colour, the preview's box against the one-frame tool's drawing of the same look, scaled alike.
  it("the corners: the box's square and the picture's rounded as in an exported frame", async () => {
    const white = path.join(folder, "white.mp4");
    execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", "color=c=white:size=320x180:rate=30:duration=2", "-c:v", "libx264",
      "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-y", white]);
    const [padding, corner_radius, colour] = [0.1, 120, [0x16, 0xa0, 0x85]];
    const { ui, page } = await open_editor({
      name: "corners", video: white, metadata: { frame_rate: 30, screen_width: 1920, screen_height: 1080, precise_duration: 2 },
      layout: { padding, cornerRadius: corner_radius, shadow: "none", shadowIntensity: 0 },
      background: { kind: "solid", color: "#16A085", gradientAnimated: false, gradientSpeed: 0.15, imageFit: "cover" },
    });
    try {
      await video_ready(ui, page);
      const preview = picture_of_png(await page.locator("[data-preview-box]").screenshot());
      const scene = path.join(folder, "corners.json");
      const frame_png = path.join(folder, "corners.png");
      writeFileSync(scene, JSON.stringify({
        output: [1920, 1080], source: { color: [255, 255, 255], width: 1920, height: 1080 },
        style: { padding, corner_radius, background_r: colour[0]! / 255, background_g: colour[1]! / 255, background_b: colour[2]! / 255, background_mode: 0 },
      }));
      execFileSync(render_frame_tool, [scene, frame_png]);
      const exported = picture_of_png(execFileSync("convert", [frame_png, "-resize", `${preview.width}x${preview.height}!`, "png:-"]));

      // The share of pixels of a square that differ by more than an edge's softening between the two.
      const differing = (x0: number, y0: number, side: number) => {
        let off = 0, all = 0;
        for (let y = Math.max(0, Math.round(y0)); y < Math.min(preview.height, Math.round(y0 + side)); y++) {
          for (let x = Math.max(0, Math.round(x0)); x < Math.min(preview.width, Math.round(x0 + side)); x++) {
            const i = (y * preview.width + x) * 3;
            const d = Math.max(...[0, 1, 2].map((c) => Math.abs(preview.pixels[i + c]! - exported.pixels[i + c]!)));
            off += d > 48 ? 1 : 0;
            all++;
          }
        }
        return off / Math.max(1, all);
      };
      const [w, h] = [preview.width, preview.height];
      const outer = Math.round(0.04 * h);
      const corner = Math.round((corner_radius / 1080) * (1 - 2 * padding) * w * 1.4);
      const [left, top, right, bottom] = [padding * w, padding * h, (1 - padding) * w, (1 - padding) * h];
      const regions = {
        "the box's top left": differing(0, 0, outer), "the box's top right": differing(w - outer, 0, outer),
        "the box's bottom left": differing(0, h - outer, outer), "the box's bottom right": differing(w - outer, h - outer, outer),
        "the picture's top left": differing(left - 2, top - 2, corner), "the picture's top right": differing(right - corner + 2, top - 2, corner),
        "the picture's bottom left": differing(left - 2, bottom - corner + 2, corner),
        "the picture's bottom right": differing(right - corner + 2, bottom - corner + 2, corner),
      };
      for (const [where, share] of Object.entries(regions)) expect(share, `${where}: ${JSON.stringify(regions)}`).toBeLessThan(0.03);
      expect(ui.page_errors).toEqual([]);
    } finally {
      await ui.stop();
    }
  }, 120000);

  it("the camera path: the picture's zoom and centre at the vector's times", async () => {
    const v = vector("camera.json", "an uneven path at fractional times");
    const { ui, page } = await open_editor({ name: "camera", metadata: { frame_rate: 30, screen_width: 1920, screen_height: 1080, precise_duration: DURATION_S }, camera_path: v.input.path });
    try {
      await video_ready(ui, page);
      const times: number[] = v.input.times;
      let checked = 0;
      for (const [i, t] of times.entries()) {
        // The media clock counts whole microseconds: finer times would be shown as their neighbours.
        if (Math.abs(t * 1e6 - Math.round(t * 1e6)) > 1e-6) continue;
        const want = v.expect.states[i];
        const shown = await shown_at(page, t);
        const scale = want.scale;
        const x = scale > 1 ? want.offset_x : 0.5;
        const y = scale > 1 ? want.offset_y : 0.5;
        // scale(s, s) translate((0.5 / s - x) %, (0.5 / s - y) %) without a crop.
        const [sx, sy, tx, ty] = numbers(shown.transform);
        const at = `t = ${t} (${shown.transform})`;
        close(sx, scale, `${at} scale x`);
        close(sy, scale, `${at} scale y`);
        close(tx, (0.5 / scale - x) * 100, `${at} shift x`);
        close(ty, (0.5 / scale - y) * 100, `${at} shift y`);
        checked++;
      }
      expect(checked).toBeGreaterThan(4);
      expect(ui.page_errors).toEqual([]);
    } finally {
      await ui.stop();
    }
  }, 120000);
});

describe("the preview's own behaviour", () => {
  it("a click on the picture at 3.0 s adds a manual zoom of 2.4 s there", async () => {
    const { ui, page } = await open_editor({ name: "manual zoom", metadata: { frame_rate: 30, screen_width: 1920, screen_height: 1080, precise_duration: DURATION_S } });
    try {
      await video_ready(ui, page);
      await shown_at(page, 3.0);
      const box = (await page.locator("[data-preview-frame]").boundingBox())!;
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await ui.until(() => ui.calls_of("save_zoom_segments").some((c) => JSON.stringify(c.args).includes("manual-3000")), "the manual zoom saved");
      const saved = ui.calls_of("save_zoom_segments").map((c) => (c.args as { segments: Loose[] }).segments).find((s) => s.some((z) => z.id === "manual-3000"))!;
      expect(saved.find((z) => z.id === "manual-3000")).toMatchObject({ id: "manual-3000", start: 3, end: 5.4, x: 0.5, y: 0.5, zoomLevel: 2, source: "manual", edited: true });
    } finally {
      await ui.stop();
    }
  }, 120000);

  it("the zoom blur: shown while the view zooms and hidden on a still one, the zoom's centre as sharp as the frame", async () => {
    // A quick zoom at full strength: the view moves about 6 px at the canvas's sides between the two samples.
    const camera_path = [{ timestamp: 2, zoom: 1, x: 0.5, y: 0.5 }, { timestamp: 2.25, zoom: 2, x: 0.5, y: 0.5 }];
    const { ui, page } = await open_editor({
      name: "zoom blur", metadata: { frame_rate: 30, screen_width: 1920, screen_height: 1080, precise_duration: DURATION_S },
      camera_path, layout: { motionBlur: true, motionBlurStrength: 1 },
    });
    try {
      await video_ready(ui, page);
      // The blur canvas against the sharp frame at the same size: mean absolute difference over all channels
      // of a 9 x 9 patch at the centre (every tap keeps a centred zoom's centre in place) and of the whole canvas.
      const blur_at = async (t: number) => {
        await shown_at(page, t);
        return page.evaluate(() => {
          const canvas = document.querySelector<HTMLCanvasElement>("[data-zoom-blur]")!;
          if (canvas.style.display !== "block") return null;
          const { width: w, height: h } = canvas;
          const sharp = document.createElement("canvas");
          sharp.width = w;
          sharp.height = h;
          sharp.getContext("2d")!.drawImage(document.querySelector<HTMLVideoElement>("[data-preview-video]")!, 0, 0, w, h);
          const a = canvas.getContext("2d")!.getImageData(0, 0, w, h).data;
          const b = sharp.getContext("2d")!.getImageData(0, 0, w, h).data;
          const diff = (x0: number, y0: number, x1: number, y1: number) => {
            let sum = 0, n = 0;
            for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) for (let c = 0; c < 3; c++, n++) sum += Math.abs(a[(y * w + x) * 4 + c] - b[(y * w + x) * 4 + c]);
            return sum / n;
          };
          const cx = Math.floor(w / 2), cy = Math.floor(h / 2);
          return { size: [w, h], centre: diff(cx - 4, cy - 4, cx + 5, cy + 5), whole: diff(0, 0, w, h) };
        });
      };
      expect(await blur_at(1)).toBeNull();
      const zooming = await blur_at(2.125);
      expect(zooming).not.toBeNull();
      expect(zooming!.size).toEqual([320, 180]);
      expect(zooming!.centre, JSON.stringify(zooming)).toBeLessThan(2);
      expect(zooming!.whole, JSON.stringify(zooming)).toBeGreaterThan(4);
      // A canvas smaller than the frame (as the canvas element may ask) draws the same picture, smaller.
      await page.evaluate(() => { document.querySelector<HTMLCanvasElement>("[data-zoom-blur]")!.dataset.maxSide = "160"; });
      const smaller = await blur_at(2.125);
      expect(smaller?.size).toEqual([160, 90]);
      expect(smaller!.centre, JSON.stringify(smaller)).toBeLessThan(2);
      expect(smaller!.whole, JSON.stringify(smaller)).toBeGreaterThan(4);
      expect(await blur_at(5)).toBeNull();
      expect(ui.page_errors).toEqual([]);
    } finally {
      await ui.stop();
    }
  }, 120000);

  it("a missing raw.mp4 is looked for 60 times, then the preview says so and offers Retry", async () => {
    const { ui, page, dir } = await open_editor({ name: "missing", video: false, metadata: { frame_rate: 30, screen_width: 1920, screen_height: 1080, precise_duration: DURATION_S } });
    try {
      const file = path.join(dir, "raw.mp4");
      const checks = () => ui.calls_of("path_exists").filter((c) => (c.args as { path: string }).path === file).length;
      await page.waitForSelector("[data-preview-missing]", { timeout: 30000 });
      expect(await page.textContent("[data-preview-missing] p")).toBe("Preview unavailable. Check that the recording file exists.");
      expect(checks()).toBe(60);
      await page.click("[data-preview-missing] button:has-text('Retry')");
      await ui.until(() => checks() > 60, "the checks started again");
    } finally {
      await ui.stop();
    }
  }, 120000);
});
