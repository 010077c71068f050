// A user who transcribes a take, on a busy machine, with the speech model already on the device (the test
// model: random weights, so its words are noise; what is looked at is that text and times come out): a short
// take of the display while a voice speaks into the microphone, the editor's transcript tab filled by Generate,
// the subtitles on, an MP4 export to the folder offered; then the same export with the subtitles off. The two
// files' frames at a segment's time differ by the subtitle's bright text in its band, and nowhere else.
import { afterAll, beforeAll, describe, it } from "vitest";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { repo_root } from "../ui/harness/bridge_source";
import { crop_picture, type Picture } from "../ui/harness/pictures";
import { start_program, wait_until, type Program } from "../ui/harness/program";
import { preview_steps } from "../ui/harness/preview_steps";
import { recording_steps } from "../ui/harness/recording_steps";
import { remove_folder } from "../ui/harness/x_server";
import { load_workers } from "./busy_machine";
import { close_export_panels, export_outcome, open_export_dialog, readdirSafe, start_export } from "./export_steps";
import { duration_of, scaled_frame, video_stream } from "./frames";
import { Road, walk } from "./road";
import { BEEP_HZ, MIC_HZ } from "./scene";

const TAKE_S = 12;
const SPEECH = "Good morning. This is a short take with a voice in it, to turn its words into subtitles. Thank you for watching.";

let app: Program;
let home = "";
beforeAll(async () => {
  // The model chosen in an earlier session: its file in the program's model folder and the choice saved.
  home = mkdtempSync(path.join(tmpdir(), "pv-road-transcript-"));
  const transcription = path.join(home, "data", "com.orrindell.pennyvale", "transcription");
  mkdirSync(path.join(transcription, "models"), { recursive: true });
  execFileSync(path.join(repo_root, "tools/make-test-whisper-model"), [path.join(transcription, "models", "ggml-small.bin")]);
  writeFileSync(path.join(transcription, "settings.json"), JSON.stringify({ selected_model_id: "small" }));
  // whisper.cpp's threads wait without spinning: the machine is busy.
  app = await start_program({ home, env: { OMP_WAIT_POLICY: "passive" } });
}, 300000);
afterAll(async () => {
  await app?.stop();
  if (home) remove_folder(home);
});

const steps = recording_steps(() => app);
const preview = preview_steps(() => app);
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));
const text_of = (selector: string) =>
  app.script("main", "const e = document.querySelector(arguments[0]); return e ? e.textContent : null", [selector]) as Promise<string | null>;

interface Segment { id: string; start_ms: number; end_ms: number; text: string }
const SWITCH = "[data-testid=subtitle-style] [role=switch]";

// The subtitle switch clicked until it reads `on`.
async function subtitles(on: boolean): Promise<boolean> {
  return wait_until(async () => {
    if ((await app.script("main", `return document.querySelector(arguments[0])?.getAttribute("aria-checked")`, [SWITCH])) === String(on)) return true;
    await app.click_on("main", SWITCH);
    await sleep(500);
    return null;
  }, `the subtitles ${on ? "on" : "off"}`, 20000, 100).catch(() => false);
}

// An MP4 export with the dialog's defaults into the folder it offers; returns the new file ("" when none).
async function export_mp4(road: Road, id: string): Promise<string> {
  await close_export_panels(app);
  const offered = await open_export_dialog(app);
  const before = readdirSafe(offered);
  await road.step(`${id}-started`, "Export in the dialog", () => start_export(app));
  const outcome = await export_outcome(app);
  const file = readdirSafe(offered).find((f) => f.endsWith(".mp4") && !before.includes(f));
  road.gate(`${id}-succeeds`, !!outcome.ok && file !== undefined,
    outcome.ok ? `the export into ${offered} finished: ${outcome.ok}` : `the export failed with "${outcome.failed}" (folder ${offered})`,
    road.save_png(`${id}-end.png`, await app.screen_png()));
  await close_export_panels(app);
  return path.join(offered, file!);
}

// Where the frame with subtitles has bright text that the frame without them lacks, and how many pixels differ
// at all, inside the rows `band` (fractions of the height) and outside them.
function subtitle_pixels(on: Picture, off: Picture, band: [number, number]) {
  const [top, bottom] = [Math.round(band[0] * on.height), Math.round(band[1] * on.height)];
  let [text, inside, outside] = [0, 0, 0];
  let box = { x0: on.width, y0: on.height, x1: -1, y1: -1 };
  for (let y = 0; y < on.height; y++) {
    for (let x = 0; x < on.width; x++) {
      const i = 3 * (y * on.width + x);
      const differs = [0, 1, 2].some((c) => Math.abs(on.pixels[i + c]! - off.pixels[i + c]!) > 48);
      if (!differs) continue;
      if (y < top || y >= bottom) { outside++; continue; }
      inside++;
      if (Math.min(on.pixels[i]!, on.pixels[i + 1]!, on.pixels[i + 2]!) > 200) {
        text++;
        box = { x0: Math.min(box.x0, x), y0: Math.min(box.y0, y), x1: Math.max(box.x1, x), y1: Math.max(box.y1, y) };
      }
    }
  }
  return { text, inside, outside, box, top, bottom };
}

describe("a take transcribed", { timeout: 20 * 60 * 1000 }, () => {
  it("transcribes a spoken take into the transcript tab and burns its subtitles into an MP4 export", async () => {
    const road = new Road("transcript", "A spoken take transcribed, with subtitles in its export");
    await walk(road, async () => {
      road.note(`machine kept busy by ${load_workers()} stress-ng workers`);
      // The voice leaves out the tones that the first take's scenario listens for in the shared sound server (the
      // microphone feed, and the speaker that this program's editor plays into).
      const spoken = road.file("spoken.wav");
      const speech = road.file("speech.wav");
      execFileSync("espeak-ng", ["-w", spoken, SPEECH]);
      const notch = `bandreject=f=${(MIC_HZ + BEEP_HZ) / 2}:width_type=h:w=${BEEP_HZ - MIC_HZ + 500}`;
      execFileSync("ffmpeg", ["-v", "error", "-i", spoken, "-af", Array(6).fill(notch).join(","), "-y", speech]);
      road.note(`the voice: espeak-ng saying "${SPEECH}" (${duration_of(speech).toFixed(1)} s) into the microphone`);

      await steps.microphone_on();
      const before = steps.project_folders();
      await steps.pick_source("display");
      await app.click_on("overlay_monitor_0", "[data-action=start-recording]");
      const folder = await road.step("recording-started", "the recording started from the overlay", () => steps.recording_started(before),
        async () => road.save_png("start-failed.png", await app.screen_png()));
      const started = Date.now();
      await sleep(1000);
      const voice = spawn("paplay", ["-d", "micfeed", speech], { stdio: "ignore" });
      await new Promise((done) => voice.on("exit", done));
      await sleep(Math.max(0, TAKE_S * 1000 - (Date.now() - started)));
      const finalized = steps.finalized_lines();
      await road.step("editor-opens", "the editor opening by itself after Stop", () => steps.stop_from_bar(folder, finalized),
        async () => road.save_png("after-stop.png", await app.screen_png()));
      await preview.ready();
      await preview.pause();
      const take_ms = duration_of(path.join(folder, "raw.mp4")) * 1000;
      road.note(`raw.mp4 lasts ${(take_ms / 1000).toFixed(2)} s`);

      // The transcript tab, clicked again while a click on the settling editor is lost.
      await wait_until(async () => {
        if (await app.script("main", "return document.querySelector('[data-testid=transcript-panel]') ? 1 : null")) return true;
        await app.click_on("main", '[data-tab="transcript"]');
        return null;
      }, "the transcript panel", 60000, 1500);
      const model = await wait_until(async () => ((await text_of("[data-testid=transcribe-button]")) === "Generate transcript" ? text_of("[data-testid=transcript-model]") : null),
        "the model ready in the editor", 30000, 200).catch(() => null);
      road.gate("model-ready", model !== null, `the transcript tab offers Generate with the model ${model ?? "(none: it asks for one)"}`,
        road.save_png("transcript-before.png", await app.screen_png()));
      const generated_at = Date.now();
      await app.click_on("main", "[data-testid=transcribe-button]");
      const result = await wait_until(async () => {
        const failure = await text_of("[data-testid=transcript-error]");
        const count = /(\d+) timestamped segments/.exec((await text_of("[data-testid=transcript-panel]")) ?? "")?.[1];
        return failure ? { failure } : count ? { count: Number(count) } : null;
      }, "the transcript's end", 300000, 250);
      const transcribed_s = (Date.now() - generated_at) / 1000;
      const tab = road.save_png("transcript-tab.png", await app.screen_png());
      road.gate("transcribed", "count" in result && result.count! > 0,
        "failure" in result ? `Generate failed: ${result.failure}` : `Generate listed ${result.count} segments in ${transcribed_s.toFixed(1)} s`, tab);

      // The tab's segments and transcript.json agree, each with text and times inside the take.
      const file = path.join(folder, "transcript.json");
      const saved = existsSync(file) ? (JSON.parse(readFileSync(file, "utf8")).segments as Segment[]) : [];
      const shown = (await app.script("main", `return [...document.querySelectorAll("[data-testid=transcript-panel] textarea")].map((t) => t.value)`)) as string[];
      road.note(`segments: ${saved.map((s) => `${(s.start_ms / 1000).toFixed(2)}-${(s.end_ms / 1000).toFixed(2)} s "${s.text.trim().slice(0, 40)}"`).join("; ")}`);
      road.check("tab-shows-segments", shown.length === saved.length && shown.length > 0 && shown.every((t, k) => t === saved[k]!.text),
        `the tab shows ${shown.length} segments' texts, transcript.json holds ${saved.length}, the same texts: ${shown.every((t, k) => t === saved[k]?.text) ? "yes" : "no"}`, tab);
      const empty = saved.filter((s) => s.text.trim() === "");
      road.check("segments-have-text", saved.length > 0 && empty.length === 0, `${saved.length - empty.length} of ${saved.length} segments carry text`, tab);
      const outside = saved.filter((s) => !(s.start_ms >= 0 && s.end_ms > s.start_ms && s.end_ms <= take_ms + 500));
      road.check("segment-times-in-take", saved.length > 0 && outside.length === 0,
        `every segment starts at 0 s or later and ends after its start, by the take's end (${(take_ms / 1000).toFixed(2)} s): ${outside.length} do not`, tab);
      // The longest segment with text: its middle is the time looked at in the preview and the exports.
      const chosen = saved.filter((s) => s.text.trim() !== "").sort((a, b) => (b.end_ms - b.start_ms) - (a.end_ms - a.start_ms))[0];
      road.gate("segment-to-look-at", chosen !== undefined, "a segment with text to look at");
      const at_s = (chosen!.start_ms + chosen!.end_ms) / 2000;

      // Subtitles on; the preview at that time shows the segment's text.
      const on = await subtitles(true);
      await preview.seek(at_s);
      const subtitle = await wait_until(async () => (await app.script("main", `const s = document.querySelector("[data-subtitle]");
        return s && s.style.display !== "none" && s.textContent.trim() ? s.textContent.trim() : null`)) as string | null, "the subtitle in the preview", 15000, 100).catch(() => null);
      road.check("preview-subtitle", on && subtitle === chosen!.text.trim(),
        `subtitles switched on (${on ? "yes" : "no"}); the preview at ${at_s.toFixed(2)} s shows ${subtitle === null ? "no subtitle" : `"${subtitle.slice(0, 40)}"`}`,
        road.save_png("preview-subtitle.png", await app.screen_png()));

      const with_subtitles = await export_mp4(road, "export-subtitles-on");
      const stream = video_stream(with_subtitles);
      road.note(`the MP4: ${stream.width} x ${stream.height}, ${duration_of(with_subtitles).toFixed(2)} s`);
      road.gate("subtitles-off", await subtitles(false), "the subtitle switch turned off for the second export");
      const without = await export_mp4(road, "export-subtitles-off");

      // The two frames at the segment's time: the subtitle's band (its default place near the bottom) holds bright
      // text only with the subtitles on; the rest of the picture is the same.
      const [frame_on, frame_off] = [with_subtitles, without].map((f) => scaled_frame(f, at_s, stream.width, stream.height));
      const found = subtitle_pixels(frame_on, frame_off, [0.7, 0.97]);
      const strip = (p: Picture) => crop_picture(p, 0, found.top, p.width, found.bottom - found.top);
      const pair = road.file("subtitle-band.png");
      execFileSync("convert", [road.save_picture("frame-subtitles-on.png", frame_on), road.save_picture("frame-subtitles-off.png", frame_off), "+append",
        road.file("frames-side-by-side.png")]);
      execFileSync("convert", [road.save_picture("band-on.png", strip(frame_on)), road.save_picture("band-off.png", strip(frame_off)), "-append", pair]);
      const share = found.text / (stream.width * (found.bottom - found.top));
      const box = found.text ? `${found.box.x0}..${found.box.x1} x ${found.box.y0}..${found.box.y1}` : "none";
      road.check("export-shows-subtitle", share > 0.002 && found.box.x1 - found.box.x0 > stream.width * 0.05,
        `at ${at_s.toFixed(2)} s the export with subtitles has ${found.text} bright text pixels (${(share * 100).toFixed(2)} % of rows ${found.top}..${found.bottom}) the one without lacks, spanning ${box}`, pair);
      const rest = found.outside / (stream.width * (stream.height - (found.bottom - found.top)));
      road.check("export-same-elsewhere", rest < 0.001,
        `outside the subtitle band the two exports' frames differ in ${found.outside} pixels (${(rest * 100).toFixed(3)} %)`, road.file("frames-side-by-side.png"));
    });
  });
});
