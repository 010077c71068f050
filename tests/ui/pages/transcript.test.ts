// The editor's transcript tab in chromium against the stub, over a real little recording made with ffmpeg:
// typed corrections saved once after the last key, and the highlight of the segment under the playhead.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import type { Browser, Page } from "playwright-core";
import { launch_chromium, start_pages, type Answer, type Pages } from "../harness/pages";

let browser: Browser;
let folder: string;
let project: string;
beforeAll(async () => {
  browser = await launch_chromium();
  folder = mkdtempSync(path.join(tmpdir(), "pv-transcript-pages-"));
  project = path.join(folder, "project-1");
  execFileSync("mkdir", ["-p", project]);
  execFileSync("ffmpeg", ["-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=30", "-t", "8", "-pix_fmt", "yuv420p",
    "-c:v", "libx264", "-preset", "ultrafast", path.join(project, "raw.mp4")]);
});
afterAll(async () => {
  await browser?.close();
  rmSync(folder, { recursive: true, force: true });
});

const segments = [
  { id: "segment-1", start_ms: 0, end_ms: 2000, text: "第一句" },
  { id: "segment-2", start_ms: 1000, end_ms: 3000, text: "第二句" },
  { id: "segment-3", start_ms: 3000, end_ms: 5000, text: "   " },
  { id: "segment-4", start_ms: 3000, end_ms: 6000, text: "第四句" },
];
const transcript = { schema_version: 1, engine_id: "whisper_cpp", model_name: "ggml-small.bin", language: "zh", created_at_ms: 1,
  source_name: "raw_audio.m4a", segments };

const idle = { is_recording: false, is_paused: false, elapsed_ms: 0, screen_width: 1920, screen_height: 1080, output_dir: null };
const fixtures = (more: Record<string, Answer> = {}): Record<string, Answer> => ({
  get_recording_status: idle,
  get_displays: [{ id: 1, name: "Screen 1", width: 1920, height: 1080, scale_factor: 1, x: 0, y: 0, is_main: true }],
  check_for_update: { available: false },
  get_recovery_project: null,
  list_recent_projects: [],
  set_editor_mode: null,
  load_project_document: { schema_version: 1, id: "p1", name: "Demo", created_at_ms: 1, updated_at_ms: 2, duration_seconds: 8, is_open: true,
    status: "editing", editor_state: null },
  load_camera_recording_layout: null,
  path_exists: (call) => String((call.args as { path: string }).path).endsWith("/raw.mp4"),
  load_project_transcript: transcript,
  save_project_transcript: null,
  get_transcription_model_catalog: { selected_model_id: "small", ready: true, active_download: null,
    models: [{ id: "small", engine_id: "whisper_cpp", name: "Whisper Small", description: "", size_label: "465 MB", recommended: false, downloaded: true }] },
  get_recording_metadata: { screen_width: 320, screen_height: 180, frame_rate: 30, events: [], frame_events: [] },
  load_frame_events: [],
  load_recording_events: [],
  load_zoom_segments: [],
  generate_auto_zoom_plan: { segments: [], cameraPath: [] },
  save_zoom_segments: null,
  save_project_editor_state: null,
  set_project_open_state: null,
  ...more,
});

// The main page with the project open in the editor, on its transcript tab, paused.
async function open_editor(ui: Pages): Promise<Page> {
  const main = await ui.open("main");
  await main.locator("[data-screen=main]").waitFor();
  await ui.emit("recording-finalized", project);
  await main.locator("[data-screen=editor]").waitFor();
  await main.locator('[data-play][aria-label="Pause"]').click();
  await main.locator('[data-tab="transcript"]').click();
  await main.getByTestId("segment-segment-4").waitFor();
  return main;
}

async function with_editor(body: (ui: Pages, main: Page) => Promise<void>) {
  const ui = await start_pages({ browser, fixtures: fixtures(), asset_roots: [folder], viewport: { width: 1280, height: 800 } });
  try {
    await body(ui, await open_editor(ui));
    expect(ui.page_errors).toEqual([]);
  } finally {
    await ui.stop();
  }
}

const active = (main: Page) => main.evaluate(() =>
  Array.from(document.querySelectorAll("[data-testid^=segment-][data-active=true]")).map((e) => e.getAttribute("data-testid")));

describe("the transcript tab", () => {
  type Marked = { __pvLastInputAt: number };
  it("sends one save 450 ms after the last key, with the typed text under that segment's id", async () => {
    await with_editor(async (ui, main) => {
      const area = main.getByRole("textbox", { name: "Subtitle at 0:01" });
      await area.click();
      await area.press("End");
      // The last key's time as the page saw it: the test's own clock after typing can lag on a loaded machine.
      await area.evaluate((element) => element.addEventListener("input", () => { (window as unknown as Marked).__pvLastInputAt = Date.now(); }));
      await area.pressSequentially("，好", { delay: 60 });
      await ui.until(() => ui.calls_of("save_project_transcript").length > 0, "the save", 5000);
      const seen_at = Date.now();
      const waited = seen_at - ((await main.evaluate(() => (window as unknown as Marked).__pvLastInputAt)) as number);
      // Give any further save its chance to arrive.
      await main.waitForTimeout(900);
      const saves = ui.calls_of("save_project_transcript");
      expect(saves).toHaveLength(1);
      expect(waited).toBeGreaterThanOrEqual(400);
      const saved = saves[0].args as { projectPath: string; document: typeof transcript };
      expect(saved.projectPath).toBe(project);
      expect(saved.document.segments.map((s) => [s.id, s.text])).toEqual([
        ["segment-1", "第一句"], ["segment-2", "第二句，好"], ["segment-3", "   "], ["segment-4", "第四句"],
      ]);
    });
  });

  it("highlights the earlier of two overlapping segments and never a blank one", async () => {
    await with_editor(async (_ui, main) => {
      const at = async (clock: string, nth: number) => {
        await main.getByRole("button", { name: clock, exact: true }).nth(nth).click();
      };
      await at("0:01", 0);  // 1 s: inside the first and the second
      await expect.poll(() => active(main)).toEqual(["segment-segment-1"]);
      await at("0:03", 0);  // 3 s: the blank one starts here, the fourth too
      await expect.poll(() => active(main)).toEqual(["segment-segment-4"]);
      // Focusing a text area seeks to its start as well.
      await main.getByRole("textbox", { name: "Subtitle at 0:00" }).focus();
      await expect.poll(() => active(main)).toEqual(["segment-segment-1"]);
      // The preview shows that segment's text.
      await expect.poll(() => main.locator("[data-subtitle]").textContent()).toBe("第一句");
    });
  });
});
