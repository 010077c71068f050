// A user's first take and its export, from a fresh home (no ~/Desktop, no ~/Videos) on a busy machine: a 90 s
// take of the display with the microphone (a tone) and the system sound (beeps) while two windows change, one
// pause; the editor that opens by itself and plays; the edits a user makes (a gradient then a colour, padding,
// corners, a shadow, a piece cut out, a piece at 2x, a manual zoom, undo and redo); the MP4 export to the
// folder offered, with the default settings; then a GIF of the same project. What came out is looked at: the
// frames, the clock's digits, the sound's level and its timing against the picture.
import { describe, it } from "vitest";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { wait_until, type Program } from "../ui/harness/program";
import { recording_steps } from "../ui/harness/recording_steps";
import { preview_steps } from "../ui/harness/preview_steps";
import { crop_picture, loudest_tone, type Picture } from "../ui/harness/pictures";
import { stop_child, type Rect } from "../ui/harness/x_server";
import { load_workers } from "./busy_machine";
import { check_preview_plays, close_editor } from "./editor_checks";
import { fresh_program } from "./fresh_program";
import { Road, walk } from "./road";
import { close_export_panels, export_outcome, open_export_dialog, readdirSafe, start_export } from "./export_steps";
import { BEEP_HZ, MIC_HZ, mic_tone, start_scene, type Scene } from "./scene";
import {
  audio_streams, changed_pixels, duration_of, gray_frames, gray_picture, longest_still, mean_difference, mean_of, median, offsets,
  paired_offsets, rising_edges, scaled_frame, tone_onsets, video_stream,
} from "./frames";

const ROAD_TIMEOUT_MS = 30 * 60 * 1000;
// The take's length (PV_ROAD_TAKE_S gives a shorter one while working on the road itself).
const TAKE_S = Number(process.env.PV_ROAD_TAKE_S ?? 90);
const PAUSE_MS = 5000;
const SOLID = "#2980B9";

let app: Program;
fresh_program((started) => {
  app = started;
});

const steps = recording_steps(() => app);
const preview = preview_steps(() => app);
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

// What the screen and the main window show now, saved under `name`.
async function screen_shot(road: Road, name: string): Promise<string> {
  return road.save_png(name, await app.screen_png());
}

// A 16 kHz mono copy of one audio stream of a file.
function audio_stream(file: string, index: number): Int16Array {
  const bytes = execFileSync("ffmpeg", ["-v", "error", "-i", file, "-map", `0:a:${index}`, "-ac", "1", "-ar", "16000", "-f", "s16le", "-"], { maxBuffer: 512 << 20 });
  return new Int16Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 2));
}

// The loudest amplitude of a tone over every audio stream of a file.
function tone_level(file: string, hz: number): number {
  let best = 0;
  for (let k = 0; k < audio_streams(file); k++) best = Math.max(best, loudest_tone(audio_stream(file, k), 16000, hz).amplitude);
  return best;
}
const db = (a: number, b: number) => 20 * Math.log10(a / b);

// The take's picture and sound timing: the white bar's rising edges (at 30 frames a second) and the beeps'
// onsets, and the median lead of the sound over the picture. The beeps are the onsets of the stream that meet
// the most flashes: another scenario's voice in the shared microphone feed has onsets at their pitch too.
function beep_sync(file: string, bar: Rect): { flashes: number[]; beeps: number[]; lead_s: number; pairs: { at: number; offset: number }[] } {
  const flashes = rising_edges(gray_frames(file, 30, 8, 1, bar).map(mean_of), 30);
  let beeps: number[] = [];
  for (let k = 0; k < audio_streams(file); k++) {
    const onsets = tone_onsets(audio_stream(file, k), BEEP_HZ);
    if (offsets(flashes, onsets, 0.5).length > offsets(flashes, beeps, 0.5).length) beeps = onsets;
  }
  const pairs = paired_offsets(flashes, beeps, 0.5);
  return { flashes, beeps, lead_s: median(pairs.map((p) => p.offset)), pairs };
}

// The export against the take beep by beep: each flash of the take that the edits keep, found again in the
// export at its output time, with the sound's lead there against the take's lead for that same beep (scaled by
// the piece's speed). On a loaded machine the scene itself starts a beep up to a few hundred ms off its flash;
// comparing the same events leaves only what the export did to them.
function same_beep_drift(e: Edits, take: { at: number; offset: number }[], exported: { at: number; offset: number }[]): number[] {
  const drifts: number[] = [];
  for (const pair of take) {
    const out = output_time(e, pair.at * 1000);
    if (out === null) continue;
    const rate = e.timeline.speedSegments.find((s) => s.startMs <= pair.at * 1000 && pair.at * 1000 < s.endMs)?.rate ?? 1;
    const found = exported.find((x) => Math.abs(x.at - out) <= 0.1);
    if (found) drifts.push(found.offset - pair.offset / rate);
  }
  return drifts;
}

// Shared by the scenarios of this file, in order.
let scene: Scene;
let folder = "";
let take_s = 0;
const raw = () => path.join(folder, "raw.mp4");
interface Edits { trim: { startMs: number; endMs: number }; timeline: { cutsMs: number[]; removedSegments: { startMs: number; endMs: number }[]; speedSegments: { startMs: number; endMs: number; rate: number }[] } }
let edits: Edits | null = null;
// Source times compared between the preview and the export, with their output times.
let compared: { source_s: number; output_s: number; preview: Picture }[] = [];

const project_edits = (): Edits | null => {
  const file = path.join(folder, "project.json");
  if (!existsSync(file)) return null;
  const state = JSON.parse(readFileSync(file, "utf8")).editor_state?.exportState;
  return state ? { trim: state.trim, timeline: state.timeline } : null;
};

// The output time of a source time under the edits (null inside a removed piece), and the edited length.
function output_time(e: Edits, source_ms: number): number | null {
  let out = 0;
  const points = [...new Set([e.trim.startMs, ...e.timeline.cutsMs.filter((c) => c > e.trim.startMs && c < e.trim.endMs), e.trim.endMs])].sort((a, b) => a - b);
  for (let k = 1; k < points.length; k++) {
    const [from, to] = [points[k - 1]!, points[k]!];
    const removed = e.timeline.removedSegments.some((r) => r.startMs === from && r.endMs === to);
    const rate = e.timeline.speedSegments.find((s) => s.startMs === from && s.endMs === to)?.rate ?? 1;
    const inside = Math.min(to, source_ms) - from;
    if (inside <= 0) break;
    if (removed) {
      if (source_ms < to) return null;
      continue;
    }
    out += inside / rate;
  }
  return out / 1000;
}
const edited_length = (e: Edits) => output_time(e, e.trim.endMs)!;

// The file's frames at the compared output times against the preview's pictures there, side by side in
// How far an exported frame may be from the preview's picture at the same time (mean of 255). What is left of a
// frame drawn alike: the moment of the screenshot against the frame (the moving block a step apart, 2-4), the
// preview's shadow, a box shadow standing in for the export's fade (up to about 2), and for the GIF its 256
// colours. A picture drawn differently is far past these: a shadow left out was 12.0 (13.0 in the GIF).
const EXPORT_MATCH_BOUND = 8;
const GIF_MATCH_BOUND = 10;

// compare-N.png: the mean difference at most `bound` (of 255). Returns the file's frames.
function compare_with_preview(road: Road, file: string, kind: string, bound: number): Picture[] {
  return compared.map((c, k) => {
    const frame = scaled_frame(file, c.output_s, c.preview.width, c.preview.height);
    const difference = mean_difference(frame, c.preview);
    const side = road.file(`compare-${k + 1}.png`);
    execFileSync("convert", [road.save_picture(`preview-${k + 1}.png`, c.preview), road.save_picture(`${kind}-${k + 1}.png`, frame), "+append", side]);
    road.check(`${kind}-matches-preview-${k + 1}`, difference <= bound,
      `at ${c.source_s.toFixed(2)} s of the take (${c.output_s.toFixed(2)} s of the ${kind}) its frame differs from the preview by ${difference.toFixed(1)} (mean of 255, at most ${bound})`, side);
    return frame;
  });
}

// The colour of one pixel, and its distance from a "#RRGGBB".
const pixel = (p: Picture, x: number, y: number) => [0, 1, 2].map((c) => p.pixels[(Math.round(y) * p.width + Math.round(x)) * 3 + c]!);
const hex = (rgb: number[]) => `#${rgb.map((v) => v.toString(16).padStart(2, "0")).join("").toUpperCase()}`;
const distance_to = (rgb: number[], colour: string) => Math.hypot(...rgb.map((v, i) => v - parseInt(colour.slice(1 + 2 * i, 3 + 2 * i), 16)));

describe("a first take and its export", { timeout: ROAD_TIMEOUT_MS }, () => {
  it("records 90 s of a changing display with sound, one pause; the editor opens and plays", async () => {
    const road = new Road("take", "A 90 s take of the display with microphone and system sound");
    await walk(road, async () => {
      road.note(`machine kept busy by ${load_workers()} stress-ng workers`);
      const home = app.home;
      road.gate("fresh-home", !existsSync(path.join(home, "Desktop")) && !existsSync(path.join(home, "Videos")), `a home without ~/Desktop and ~/Videos (${home})`);
      scene = await start_scene(app);
      let shown_at = 0;
      const tone = mic_tone(app, TAKE_S + 60);
      try {
        await steps.toolbar_ready();
        // The microphone's button follows the camera's; on, it shows the level meter.
        await app.script("main", `document.querySelector("[data-toggle=camera]").nextElementSibling.setAttribute("data-test-mic", ""); return null;`);
        await road.step("mic-on", "the microphone switched on from the toolbar", async () => {
          await wait_until(async () => {
            if (await app.script("main", "return document.querySelector('[data-testid=mic-level]') ? 1 : 0")) return true;
            await app.click_on("main", "[data-test-mic]");
            await sleep(500);
            return false;
          }, "the microphone's level meter", 20000, 100);
        });
        await steps.system_sound_on();
        road.check("toolbar", true, "the toolbar with the microphone and the system sound on", await screen_shot(road, "toolbar.png"));

        const before = steps.project_folders();
        await steps.pick_source("display");
        await app.click_on("overlay_monitor_0", "[data-action=start-recording]");
        folder = await road.step("recording-started", "the recording started from the overlay", () => steps.recording_started(before),
          () => screen_shot(road, "start-failed.png"));
        // The recording's content: text typed into the moving window after 8 s, a pause at 40 % of the take.
        await sleep(8000);
        await app.pointer.click(scene.motion.x + scene.motion.width / 2, scene.motion.y + scene.motion.height * 0.8);
        await app.keys.type("typed on the road");
        await screen_shot(road, "during-take.png");
        const paused_ms = await steps.pause_and_resume(TAKE_S * 400 - 9000, PAUSE_MS, TAKE_S * 600);
        const finalized = steps.finalized_lines();
        await road.step("editor-opens", "the editor opening by itself after Stop", () => steps.stop_from_bar(folder, finalized),
          () => screen_shot(road, "after-stop.png"));
        shown_at = Date.now();
        const at_ms = (line: string) => Number([...app.log().matchAll(new RegExp(`\\[PERF_UI\\] ${line} \\{"at_ms":(\\d+)`, "g"))].at(-1)?.[1]);
        const running_ms = at_ms("stop-clicked") - at_ms("recording-started");
        take_s = (running_ms - (paused_ms[0] + paused_ms[1]) / 2) / 1000;
        road.note(`take: ${(running_ms / 1000).toFixed(1)} s from start to stop, paused ${(paused_ms[0] / 1000).toFixed(2)}..${(paused_ms[1] / 1000).toFixed(2)} s`);
      } finally {
        await stop_child(tone);
      }
      road.check("editor-shown", true, "the editor after Stop", await screen_shot(road, "editor.png"));

      // The preview plays from 0:00 when Play is pressed.
      await check_preview_plays(road, app, preview, take_s, shown_at);

      // raw.mp4: the take's length, and a picture that never stands still while the windows change.
      const video = video_stream(raw());
      const length = duration_of(raw());
      road.note(`raw.mp4: ${video.width} x ${video.height}, ${video.frames} frames, ${video.fps.toFixed(2)} frames a second, ${length.toFixed(2)} s`);
      road.check("take-length", Math.abs(length - take_s) <= 1.5, `raw.mp4 lasts ${length.toFixed(2)} s; the take ran ${take_s.toFixed(2)} s without its pause`);
      const fps = 5;
      const frames = gray_frames(raw(), fps, 480, 270);
      const still = longest_still(frames, fps);
      const still_at = Math.min(frames.length - 1, Math.round(still.from_s * fps));
      const still_end = Math.min(frames.length - 1, still_at + Math.round(still.seconds * fps));
      const still_image = road.file("longest-still.png");
      execFileSync("convert", [road.save_picture("still-from.png", gray_picture(frames[still_at]!, 480, 270)),
        road.save_picture("still-to.png", gray_picture(frames[still_end]!, 480, 270)), "+append", still_image]);
      road.check("no-still-stretch", still.seconds <= 1, `the longest stretch of raw.mp4 whose picture stood still while the windows changed: ${still.seconds.toFixed(1)} s from ${still.from_s.toFixed(1)} s`, still_image);
      // The clock's digits, four crops a second: they change at least every 2 s (they do every second).
      const clock_fps = 4;
      const clocks = gray_frames(raw(), clock_fps, scene.clock.width, scene.clock.height, scene.clock);
      const clock_still = longest_still(clocks, clock_fps);
      const strip = road.file("clock.png");
      const picks = [0, 0.25, 0.5, 0.75, 1].map((f) => Math.min(clocks.length - 1, Math.round(f * (clocks.length - 1))));
      const files = picks.map((k) => road.save_picture(`clock-${(k / clock_fps).toFixed(0)}s.png`, gray_picture(clocks[k]!, scene.clock.width, scene.clock.height)));
      execFileSync("convert", [...files, "-append", strip]);
      road.check("clock-advances", clocks.length > 10 && clock_still.seconds <= 2,
        `the clock's digits in raw.mp4 (crops at 0, 25, 50, 75 and 100 % of the take in the picture): the longest time they stood still is ${clock_still.seconds.toFixed(2)} s from ${clock_still.from_s.toFixed(2)} s`, strip);
    });
  });

  it("edits the take and exports an MP4 with the default settings into the folder offered", async () => {
    const road = new Road("export-mp4", "Edits in the editor and an MP4 export");
    await walk(road, async () => {
      road.gate("take", folder !== "" && existsSync(raw()), "the take of the first scenario");
      const duration_ms = duration_of(raw()) * 1000;
      const canvas = await preview.page_point(0, 0);
      // The background beside the picture, in the padding at the left edge's middle (the preview's corners are rounded).
      const corner = async () => pixel(crop_picture(await preview.page_picture(), canvas.box.x, canvas.box.y, canvas.box.width, canvas.box.height), 8, canvas.box.height / 2);

      // The background: a gradient, then a solid colour.
      await app.click_on("main", "[data-background-tab=gradient]");
      await app.click_on("main", 'button[aria-label="Gradient 2"]');
      await sleep(500);
      const gradient_corner = await corner();
      await app.click_on("main", "[data-background-tab=color]");
      await app.click_on("main", `button[aria-label="${SOLID}"]`);
      const shown = await wait_until(async () => { const c = await corner(); return distance_to(c, SOLID) < 16 ? c : null; }, "the colour", 5000, 250).catch(() => null);
      const after_colour = shown ?? (await corner());
      road.check("solid-colour-shown", shown !== null, `the preview's background shows ${hex(after_colour)} after choosing ${SOLID} (it showed ${hex(gradient_corner)} with the gradient)`,
        road.save_png("colour-chosen.png", await app.screen_png()));

      // Padding and corners: the sliders at their middle, with the real pointer.
      for (const label of ["Padding", "Rounded corners"]) {
        const at = await app.screen_point("main", `input[aria-label="${label}"]`, { fx: 0.5, fy: 0.5 });
        await app.pointer.click(at.x, at.y);
      }
      const layout = await wait_until(async () => {
        const values = (await app.script("main", `return ["Padding", "Rounded corners"].map((l) => document.querySelector('input[aria-label="' + l + '"]').value)`)) as string[];
        return Number(values[0]) > 0.05 && Number(values[1]) > 12 ? values : null;
      }, "the padding and corners moved", 10000, 200).catch(() => null);
      road.check("padding-corners", layout !== null, `padding and corners set with the sliders: ${JSON.stringify(layout)}`);
      // A shadow: the layout section's control for it.
      const shadow = (await app.script("main", `return [...document.querySelectorAll("section[aria-label=Layout] input, section[aria-label=Layout] button, section[aria-label=Layout] select")].map((e) => e.getAttribute("aria-label") || e.textContent).filter((l) => /shadow/i.test(l || "")).join(",")`)) as string;
      if (shadow) {
        const at = await app.screen_point("main", `section[aria-label=Layout] [aria-label*="hadow"]`, { fx: 0.6, fy: 0.5 });
        await app.pointer.click(at.x, at.y);
      }
      road.check("shadow-control", shadow !== "", shadow ? `the shadow set with ${shadow}` : "the side panel's layout section offers no shadow", road.save_png("layout.png", await app.screen_png()));

      // Cuts with the playhead on the clip track and Ctrl+B; the middle of three pieces removed; 2x on another.
      const track_at = async (fraction: number) => {
        const at = await app.screen_point("main", "[data-clip-track]", { fx: fraction, fy: 0.85 });
        await app.pointer.click(at.x, at.y);
        await wait_until(async () => { const s = await preview.video_state(); return s && !s.seeking ? true : null; }, "the seek", 10000, 100);
      };
      const piece_count = async () => (await app.script("main", "return document.querySelectorAll('[data-piece]').length")) as number;
      for (const [k, fraction] of [0.2, 0.35, 0.6, 0.75].entries()) {
        await track_at(fraction);
        await sleep(300);
        await app.keys.press("ctrl+b");
        await wait_until(async () => (await piece_count()) === k + 2, `${k + 2} pieces after the cut at ${fraction}`, 10000, 100).catch(() => undefined);
      }
      const pieces = (await app.script("main", "return [...document.querySelectorAll('[data-piece]')].map((e) => e.getAttribute('data-piece'))")) as string[];
      road.gate("cuts", pieces.length === 5, `four cuts made five pieces: ${JSON.stringify(pieces)}`, road.save_png("cuts.png", await app.screen_png()));
      const removed = await app.screen_point("main", `[data-piece="${pieces[1]}"]`);
      await app.pointer.click(removed.x, removed.y, 3);
      await app.click_on("main", "[data-popover] button");
      await wait_until(async () => app.script("main", `return document.querySelector('[data-piece="${pieces[1]}"][data-removed]') ? 1 : 0`), "the piece removed", 10000, 100)
        .catch(() => undefined);
      await track_at(0.675);
      // The speed list is the webview's own popup menu, out of the page's reach: its value is set as a choice would.
      await app.script("main", `const s = document.querySelector('select[aria-label="Playback speed"]');
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(s, "2");
        s.dispatchEvent(new Event("change", { bubbles: true })); return null;`);
      road.note("the 2x speed is chosen in the speed list by script: WebDriver cannot reach the list's popup menu");
      // A manual zoom: a click on the preview's picture at 85 % of the take.
      await track_at(0.85);
      const zooms = async () => (await app.script("main", "return [...document.querySelectorAll('[data-zoom]')].filter((e) => e.title.startsWith('Manual')).length")) as number;
      const manual_before = await zooms();
      const frame_point = await app.screen_point("main", "[data-preview-frame]", { fx: 0.3, fy: 0.3 });
      await app.pointer.click(frame_point.x, frame_point.y);
      const zoomed = await wait_until(async () => ((await zooms()) > manual_before ? true : null), "a manual zoom", 10000, 100).catch(() => false);
      road.check("manual-zoom", zoomed, `a click on the preview added a manual zoom (${manual_before} before)`, road.save_png("edits.png", await app.screen_png()));

      // Undo and redo once: the last step (the manual zoom) goes and comes back, the saved cuts and speeds stay.
      const saved = async (what: string, check: (e: Edits) => boolean) =>
        wait_until(async () => { const e = project_edits(); return e && check(e) ? e : null; }, what, 15000, 200).catch(() => null);
      const full = await saved("the edits saved", (e) => e.timeline.cutsMs.length === 4 && e.timeline.removedSegments.length === 1 && e.timeline.speedSegments.some((s) => s.rate === 2));
      road.gate("edits-saved", full !== null, `the project saved with 4 cuts, 1 removed piece and a 2x piece: ${JSON.stringify(project_edits()?.timeline)}`);
      const manual_after = await zooms();
      await app.keys.press("ctrl+z");
      const undone = await wait_until(async () => ((await zooms()) === manual_before ? true : null), "the zoom undone", 10000, 100).catch(() => false);
      await app.keys.press("ctrl+shift+z");
      const redone = await wait_until(async () => ((await zooms()) === manual_after ? true : null), "the zoom redone", 10000, 100).catch(() => false);
      const kept = await saved("the edits kept", (e) => JSON.stringify(e) === JSON.stringify(full));
      road.check("undo-redo", undone && redone && kept !== null,
        `Ctrl+Z took the manual zoom away (${undone ? "yes" : "no"}), Ctrl+Shift+Z brought it back (${redone ? "yes" : "no"}), the saved cuts and speeds the same after both (${kept ? "yes" : "no"})`);
      edits = full!;
      const expected_s = edited_length(edits);
      road.note(`edits: ${JSON.stringify(edits)}; edited length ${expected_s.toFixed(2)} s of ${(duration_ms / 1000).toFixed(2)} s`);

      // The preview at three source times outside the zoom: in the first piece, after the removed one, after the 2x one.
      compared = [];
      const box = (await preview.page_point(0, 0)).box;
      for (const fraction of [0.1, 0.5, 0.95]) {
        const source_s = (duration_ms * fraction) / 1000;
        await preview.seek(source_s);
        const shown = crop_picture(await preview.page_picture(), box.x, box.y, box.width, box.height);
        // The recorded screen is grey with white on its windows (zoomed or not): a picture without a bright pixel
        // in its middle is the preview not showing its video.
        const middle = crop_picture(shown, shown.width * 0.15, shown.height * 0.15, shown.width * 0.7, shown.height * 0.7);
        let bright = 0;
        for (let i = 0; i < middle.pixels.length; i += 3) if (Math.min(middle.pixels[i]!, middle.pixels[i + 1]!, middle.pixels[i + 2]!) > 100) bright++;
        const share = bright / (middle.pixels.length / 3);
        const k = compared.length + 1;
        if (road.check(`preview-shows-frame-${k}`, share > 0.01, `the preview seeked to ${source_s.toFixed(2)} s shows ${(share * 100).toFixed(1)} % bright pixels in its middle (a black picture has none)`,
          road.save_picture(`preview-seeked-${k}.png`, shown))) {
          compared.push({ source_s, output_s: output_time(edits, source_s * 1000)!, preview: shown });
        }
      }

      // Export with the dialog's defaults into the folder it offers.
      const offered = await open_export_dialog(app);
      road.note(`the export dialog offered ${offered}`);
      await road.step("export-started", "Export in the dialog", () => start_export(app));
      const outcome = await export_outcome(app);
      const file = outcome.ok ? (readdirSafe(offered).map((f) => path.join(offered, f)).find((f) => f.endsWith(".mp4")) ?? "") : "";
      road.gate("export-succeeds", !!outcome.ok && file !== "", outcome.ok ? `the export finished: ${outcome.ok}` : `the export failed with "${outcome.failed}" (folder ${offered})`,
        road.save_png("export-end.png", await app.screen_png()));
      const mp4 = file;

      const length = duration_of(mp4);
      road.check("export-length", Math.abs(length - expected_s) <= 0.5, `the MP4 lasts ${length.toFixed(2)} s; the edits leave ${expected_s.toFixed(2)} s`);
      const stream = video_stream(mp4);
      road.note(`the MP4: ${stream.width} x ${stream.height}, ${stream.fps.toFixed(2)} frames a second`);
      for (const [k, frame] of compare_with_preview(road, mp4, "export", EXPORT_MATCH_BOUND).entries()) {
        const corner_rgb = pixel(frame, 3, 3);
        road.check(`export-corner-colour-${k + 1}`, distance_to(corner_rgb, SOLID) <= 20, `the exported frame's corner is ${hex(corner_rgb)} (${SOLID} chosen)`, road.file(`compare-${k + 1}.png`));
      }

      // The sound at the default volume: each tone as loud as in the take.
      for (const [name, hz] of [["microphone", MIC_HZ], ["system sound", BEEP_HZ]] as const) {
        const [source, exported] = [tone_level(raw(), hz), tone_level(mp4, hz)];
        const gain = db(exported, source);
        road.check(`export-gain-${hz}`, Number.isFinite(gain) && Math.abs(gain) <= 1,
          `the ${name}'s ${hz} Hz tone peaks at ${exported.toFixed(0)} in the export and ${source.toFixed(0)} in the take: ${gain.toFixed(2)} dB`);
      }
      // The beeps against the white bar: the export keeps the take's timing of sound to picture.
      const take_sync = beep_sync(raw(), scene.flash_bar);
      const geometry = (await app.script("main", `const b = document.querySelector("[data-preview-box]").getBoundingClientRect();
        const f = document.querySelector("[data-preview-frame]").getBoundingClientRect();
        return { x: (f.x - b.x) / b.width, y: (f.y - b.y) / b.height, w: f.width / b.width, h: f.height / b.height };`)) as { x: number; y: number; w: number; h: number };
      const bar = scene.flash_bar;
      const out_bar: Rect = {
        x: Math.round((geometry.x + (geometry.w * bar.x) / 1920) * stream.width), y: Math.round((geometry.y + (geometry.h * bar.y) / 1080) * stream.height),
        width: Math.round((geometry.w * bar.width * stream.width) / 1920), height: Math.max(2, Math.round((geometry.h * bar.height * stream.height) / 1080)),
      };
      const export_sync = beep_sync(mp4, out_bar);
      const drifts = same_beep_drift(edits!, take_sync.pairs, export_sync.pairs);
      const ms = (values: number[]) => values.map((v) => (v * 1000).toFixed(0)).join(", ");
      road.note(`beeps: take ${take_sync.beeps.length} onsets, ${take_sync.flashes.length} flashes, sound ${(take_sync.lead_s * 1000).toFixed(0)} ms after the picture (each: ${ms(take_sync.pairs.map((p) => p.offset))}); export ${export_sync.beeps.length}, ${export_sync.flashes.length}, ${(export_sync.lead_s * 1000).toFixed(0)} ms (each: ${ms(export_sync.pairs.map((p) => p.offset))})`);
      road.check("export-sound-in-sync", drifts.length >= 3 && Math.abs(median(drifts)) <= 0.1 && drifts.filter((d) => Math.abs(d) > 0.1).length <= 1,
        `${drifts.length} beeps of the take found again in the export moved against their white bar by ${ms(drifts)} ms (at least 3 beeps, at most 100 ms, one outlier allowed)`);
      await close_export_panels(app);
    });
  });

  it("exports a GIF of the same project: 960 x 540, 15 frames a second, the edited length, the same frames", async () => {
    const road = new Road("export-gif", "A GIF export of the edited take");
    await walk(road, async () => {
      road.gate("edits", edits !== null && compared.length > 0, "the edited take and the preview's pictures of the second scenario");
      await close_export_panels(app);
      const offered = await open_export_dialog(app);
      await app.click_on("main", '[role=dialog] [data-choice="GIF"]');
      await road.step("gif-export-started", "Export in the dialog", () => start_export(app));
      const outcome = await export_outcome(app);
      const gif = readdirSafe(offered).map((f) => path.join(offered, f)).find((f) => f.endsWith(".gif")) ?? "";
      road.gate("gif-export-succeeds", !!outcome.ok && gif !== "", outcome.ok ? `the export finished: ${outcome.ok}` : `the export failed with "${outcome.failed}"`,
        road.save_png("export-end.png", await app.screen_png()));
      const stream = video_stream(gif);
      const length = duration_of(gif);
      road.check("gif-size", stream.width === 960 && stream.height === 540, `the GIF is ${stream.width} x ${stream.height} (960 x 540 from 1920 x 1080)`);
      road.check("gif-frame-rate", Math.abs(stream.fps - 15) < 0.5, `the GIF plays ${stream.fps.toFixed(2)} frames a second`);
      const expected_s = edited_length(edits!);
      road.check("gif-length", Math.abs(length - expected_s) <= 0.5, `the GIF lasts ${length.toFixed(2)} s; the edits leave ${expected_s.toFixed(2)} s`);
      compare_with_preview(road, gif, "gif", GIF_MATCH_BOUND);
      await close_export_panels(app);
    });
  });

  it("finds the takes in the library with thumbnails, renames one, reopens it with every edit kept, deletes one", async () => {
    const road = new Road("library", "The library: list, thumbnails, rename, reopen, delete");
    await walk(road, async () => {
      road.gate("take", folder !== "" && edits !== null, "the edited take of the earlier scenarios");
      await close_export_panels(app);
      // A second, short take to delete later.
      await close_editor(app);
      const before = steps.project_folders();
      await steps.pick_source("display");
      await app.click_on("overlay_monitor_0", "[data-action=start-recording]");
      const second = await steps.recording_started(before);
      await sleep(4000);
      await road.step("second-take", "a second take stopped", () => steps.stop_from_bar(second, steps.finalized_lines()));
      await close_editor(app);
      await app.click_on("main", 'button[title="Projects"]');
      const cards = await wait_until(async () => {
        const found = (await app.script("main", `return [...document.querySelectorAll("[data-project]")].map((c) => ({ path: c.getAttribute("data-project"),
          thumb: (() => { const i = c.querySelector("img[data-thumbnail]"); return i && i.complete && i.naturalWidth > 0 ? i.naturalWidth : 0; })() }))`)) as { path: string; thumb: number }[];
        return found.length >= 2 && found.every((c) => c.thumb > 0) ? found : null;
      }, "two cards with their thumbnails", 60000, 300).catch(() => null);
      const shot = road.save_png("library.png", await app.screen_png());
      road.gate("listed-with-thumbnails", cards !== null && [folder, second].every((f) => cards.some((c) => c.path === f)),
        `the library lists both takes with a thumbnail: ${JSON.stringify(cards)}`, shot);
      // The thumbnail shows the take: not one flat colour (read from the screen: the page cannot read its pixels).
      const thumb_box = (await app.script("main", `const r = document.querySelector('[data-project="' + arguments[0] + '"] img[data-thumbnail]').getBoundingClientRect();
        return { x: r.x * devicePixelRatio, y: r.y * devicePixelRatio, width: r.width * devicePixelRatio, height: r.height * devicePixelRatio };`, [folder])) as Rect;
      const thumb = crop_picture(await preview.page_picture(), thumb_box.x + 2, thumb_box.y + 2, thumb_box.width - 4, thumb_box.height - 4);
      const levels = [...Array(thumb.width * thumb.height).keys()].map((i) => (thumb.pixels[3 * i]! + thumb.pixels[3 * i + 1]! + thumb.pixels[3 * i + 2]!) / 3);
      const [low, high] = [Math.min(...levels), Math.max(...levels)];
      road.check("thumbnail-shows-take", high - low > 60, `the first take's thumbnail runs from brightness ${low.toFixed(0)} to ${high.toFixed(0)}`, road.save_picture("thumbnail.png", thumb));

      await app.click_on("main", `[data-project="${folder}"] [data-action="rename"]`);
      await app.screen_point("main", '[role="dialog"] input');
      await app.keys.press("ctrl+a");
      await app.keys.type("Road take");
      await app.keys.press("Return");
      const renamed = await wait_until(async () => ((await app.script("main", `return document.querySelector('[data-project="' + arguments[0] + '"] [data-name]')?.textContent`, [folder])) === "Road take" ? true : null),
        "the new name on the card", 15000, 200).catch(() => false);
      const stored = JSON.parse(readFileSync(path.join(folder, "project.json"), "utf8")).name;
      road.check("renamed", renamed && stored === "Road take", `the card reads the new name (${renamed ? "yes" : "no"}) and project.json names it "${stored}"`, road.save_png("renamed.png", await app.screen_png()));

      await app.click_on("main", `[data-project="${folder}"] [data-action="open"]`);
      await app.until_x("Pennyvale", steps.maximised, "the editor maximised", 60000);
      await preview.ready();
      await sleep(1000);
      const kept = project_edits();
      road.check("edits-kept", JSON.stringify(kept) === JSON.stringify(edits), `the reopened project's cuts, removed piece and speed: ${JSON.stringify(kept?.timeline)}`);
      const pieces = (await app.script("main", "return [...document.querySelectorAll('[data-piece]')].map((e) => e.getAttribute('data-piece') + (e.hasAttribute('data-removed') ? ' removed' : ''))")) as string[];
      road.check("timeline-kept", pieces.length === 5 && pieces.filter((p) => p.endsWith("removed")).length === 1, `the timeline shows ${JSON.stringify(pieces)}`);
      const manual = (await app.script("main", "return [...document.querySelectorAll('[data-zoom]')].filter((e) => e.title.startsWith('Manual')).length")) as number;
      road.check("zoom-kept", manual >= 1, `${manual} manual zoom on the reopened timeline`);
      const layout = (await app.script("main", `return ["Padding", "Rounded corners"].map((l) => document.querySelector('input[aria-label="' + l + '"]').value)`)) as string[];
      road.check("layout-kept", Number(layout[0]) > 0.05 && Number(layout[1]) > 12, `padding and corners on reopening: ${JSON.stringify(layout)}`);
      const background = JSON.parse(readFileSync(path.join(folder, "project.json"), "utf8")).editor_state?.exportState?.background;
      road.check("colour-kept", background?.kind === "solid" && String(background.color).toUpperCase() === SOLID,
        `the reopened project's background: ${background?.kind} ${background?.color ?? ""} (${SOLID} chosen)`, road.save_png("reopened.png", await app.screen_png()));

      await close_editor(app);
      await app.click_on("main", 'button[title="Projects"]');
      await app.click_on("main", `[data-project="${second}"] [data-action="delete"]`);
      await app.click_on("main", '[role="dialog"] [data-submit]');
      const gone = await wait_until(async () => ((await app.script("main", `return document.querySelector('[data-project="' + arguments[0] + '"]') ? null : 1`, [second])) ? true : null),
        "the deleted card gone", 15000, 200).catch(() => false);
      road.check("deleted", gone && !existsSync(second) && existsSync(folder), `the deleted take's card is gone (${gone ? "yes" : "no"}), its folder ${existsSync(second) ? "is still there" : "is gone"}, the other kept`,
        road.save_png("deleted.png", await app.screen_png()));
    });
  });
});
