// Every screen in every language but English, in chromium against the stub: the toolbar at its window's size,
// the window list, the library, the editor with each side tab, the export dialog, its progress and finished
// panels, and the settings window. Every text a user can see or hear read out (text nodes, labels, tooltips,
// placeholders, the options of lists) must come from the language's table, or be a number, a time, a path or a
// name the back end handed over; and no text may run out of its control.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launch_chromium, project_files, start_pages, type Answer, type Call, type Pages } from "../harness/pages";
import { collect_visible_texts, first_of_each, foreign_part, text_problems } from "../harness/visible_texts";
import { zhCn } from "../../../webui/src/i18n/tables/zh_cn";
import { LANGUAGES, type LocaleCode } from "../../../webui/src/i18n/languages";
import { translate } from "../../../webui/src/i18n/lookup";
import type { TextKey } from "../../../webui/src/i18n/tables/en";

const TRANSCRIPT_TEXT = "你好";

let browser: Browser;
beforeAll(async () => {
  browser = await launch_chromium();
});
afterAll(async () => {
  await browser.close();
});

// The data the fixtures hand over, which no table holds.
const DATA = ["Demo", "Screen", "Default Microphone", "Whisper Large v3 Turbo", "Whisper Small", TRANSCRIPT_TEXT, "Terminal", "build.log"];

// A render that waits until the test settles it.
let finish_render: (path: string) => void = () => undefined;

async function check_screen(page: Page, code: LocaleCode, screen: string, problems: string[]): Promise<void> {
  problems.push(...text_problems(await page.evaluate(collect_visible_texts), code, screen, DATA));
}

const summary = { id: "p1", name: "Demo", path: "/rec/p1", created_at_ms: 1, updated_at_ms: 2, duration_seconds: 10, is_open: false, status: "editing", can_open: true };
const project = { schema_version: 1, id: "p1", name: "Demo", created_at_ms: 1, updated_at_ms: 2, duration_seconds: 10, is_open: true, status: "editing", editor_state: null };
const catalogue = {
  selected_model_id: "small", ready: true, active_download: null,
  models: [
    { id: "large-v3-turbo-q5_0", engine_id: "whisper_cpp", name: "Whisper Large v3 Turbo", description: "", size_label: "547 MB", recommended: true, downloaded: false },
    { id: "small", engine_id: "whisper_cpp", name: "Whisper Small", description: "", size_label: "465 MB", recommended: false, downloaded: true },
  ],
};
const transcript = { schema_version: 1, engine_id: "whisper_cpp", model_name: "ggml-small.bin", language: "zh", created_at_ms: 1, source_name: "raw_audio.m4a",
  segments: [{ id: "segment-1", start_ms: 0, end_ms: 1500, text: TRANSCRIPT_TEXT }] };
const zooms = [{ id: "z1", start: 1, end: 3, zoomLevel: 2, x: 0.5, y: 0.5, source: "auto", edited: false }];

const fixtures: Record<string, Answer> = {
  get_recording_status: { is_recording: false, is_paused: false, elapsed_ms: 0, screen_width: 1920, screen_height: 1080, output_dir: null },
  get_displays: [{ id: 1, name: "Screen", width: 1920, height: 1080, scale_factor: 1, x: 0, y: 0, is_main: true }],
  check_for_update: { available: false },
  get_recovery_project: null,
  list_recent_projects: [summary],
  set_project_open_state: null,
  set_editor_mode: null,
  set_toolbar_mode: null,
  set_project_library_mode: null,
  load_project_document: project,
  load_camera_recording_layout: null,
  // A screen recording with a camera recording beside it.
  path_exists: (call: Call) => /\/raw(_camera)?\.mp4$/.test(String((call.args as { path: string }).path)),
  check_project_files: (call: Call) => {
    const folder = (call.args as { projectPath: string }).projectPath;
    return project_files(folder, `${folder}/raw_camera.mp4`);
  },
  load_project_transcript: transcript,
  get_transcription_model_catalog: catalogue,
  get_recording_metadata: { screen_width: 1920, screen_height: 1080, frame_rate: 30, events: [], frame_events: [] },
  load_frame_events: [],
  load_recording_events: [],
  load_zoom_segments: zooms,
  generate_auto_zoom_plan: { segments: zooms, cameraPath: [{ timestamp: 0, zoom: 1, x: 0.5, y: 0.5 }] },
  save_zoom_segments: null,
  save_project_editor_state: project,
  save_project_transcript: null,
  cancel_export: null,
  render_export_studio_video_cmd: () => new Promise((resolve) => (finish_render = resolve)),
  enter_multiscreen_selection_mode: null,
  exit_multiscreen_selection_mode: null,
  get_capture_windows: [
    { id: 7, title: "build.log", app_name: "Terminal", bundle_id: "", process_id: 107, z_order: 1, width: 800, height: 600, x: 0, y: 0, display_id: 1, scale_factor: 1 },
    { id: 8, title: "", app_name: "", bundle_id: "", process_id: 108, z_order: 2, width: 800, height: 600, x: 0, y: 0, display_id: 1, scale_factor: 1 },
  ],
  get_recording_directory: "/home/user/Videos",
  get_client_events_enabled: true,
};

// The interface in the language, as a user who picked it in the settings has it.
async function pages_in(code: LocaleCode, viewport: { width: number; height: number }): Promise<Pages> {
  const ui = await start_pages({ browser, fixtures, viewport });
  await ui.context.addInitScript({ content: `window.localStorage.setItem("vs_locale", ${JSON.stringify(code)});` });
  return ui;
}

const CODES = LANGUAGES.map((language) => language.code).filter((code) => code !== "en");

describe.each(CODES)("%s", (code) => {
  const text = (key: TextKey) => translate(code, key);

  it("the texts of every screen all come from the language's table, and none runs out of its control", async () => {
    const problems: string[] = [];
    // The toolbar in its 960 x 120 window.
    const bar = await pages_in(code, { width: 960, height: 120 });
    try {
      const main = await bar.open("main");
      await main.locator("[data-screen=main] [data-source]").first().waitFor();
      expect(await main.evaluate(() => document.documentElement.lang)).toBe(code);
      await check_screen(main, code, "toolbar", problems);
      expect(bar.page_errors).toEqual([]);
    } finally {
      await bar.stop();
    }

    const ui = await pages_in(code, { width: 1440, height: 900 });
    try {
      const main = await ui.open("main");
      await main.locator("[data-screen=main] [data-source]").first().waitFor();

      await main.locator("[data-source=window]").click();
      await main.getByText("build.log").waitFor();
      await check_screen(main, code, "window list", problems);
      await main.locator("[data-picker=window-list]").getByRole("button", { name: text("common.cancel"), exact: true }).click();
      await main.locator("[data-screen=main] [data-source]").first().waitFor();

      await main.getByTitle(text("toolbar.projects"), { exact: true }).click();
      await main.locator("[data-screen=library] li").first().waitFor();
      await check_screen(main, code, "library", problems);

      await main.locator("[data-screen=library] li button").first().click();
      await main.locator("[data-screen=editor] [data-export-button]").waitFor();
      await main.locator("[data-zoom=z1]").waitFor();
      for (const tab of ["canvas", "cursor", "camera", "transcript", "export"]) {
        await main.locator(`[data-tab=${tab}]`).click();
        await main.locator(`[data-tab=${tab}][aria-pressed=true]`).waitFor();
        if (tab === "canvas") {
          for (const background of ["wallpaper", "gradient", "color", "image"]) {
            await main.locator(`[data-background-tab=${background}]`).click();
            await check_screen(main, code, `editor, background ${background}`, problems);
          }
        } else {
          await check_screen(main, code, `editor, ${tab} tab`, problems);
        }
      }
      await main.locator("[data-aspect-button]").click();
      await check_screen(main, code, "editor, aspect menu", problems);
      await main.locator("[data-aspect-button]").click();
      await main.locator("[data-cut-mode]").click();
      await main.locator("[data-clip-track]").click({ position: { x: 300, y: 20 } });
      await main.locator("[data-piece]").first().click({ button: "right" });
      await main.locator("[data-popover]").waitFor();
      await check_screen(main, code, "editor, cut mode and a piece's menu", problems);

      await main.locator("[data-export-button]").click();
      const dialog = main.getByRole("dialog");
      await ui.until(async () => (await dialog.locator("input").first().inputValue()) === "/home/user/Videos", "the videos folder offered");
      await check_screen(main, code, "export dialog", problems);
      await dialog.locator("[data-export-start]").click();
      await ui.until(() => ui.calls_of("render_export_studio_video_cmd").length === 1, "the render request");
      await ui.emit("export-stage", "rendering");
      await ui.emit("export-progress", { percent: 40, currentFrame: 120, totalFrames: 300 });
      await check_screen(main, code, "export progress", problems);
      finish_render("/home/user/Desktop/Demo.mp4");
      await main.locator("input[readonly]").waitFor();
      await check_screen(main, code, "export finished", problems);
      expect(ui.page_errors).toEqual([]);
    } finally {
      await ui.stop();
    }

    const settings = await pages_in(code, { width: 520, height: 720 });
    try {
      const page = await settings.open("settings", "mode=settings");
      await page.getByTestId("model-row-small").waitFor();
      await check_screen(page, code, "settings", problems);
      expect(settings.page_errors).toEqual([]);
    } finally {
      await settings.stop();
    }
    expect(first_of_each(problems)).toEqual([]);
  });
});

describe("the check of one text", () => {
  it.each([
    ["a text of the table", zhCn["editor.reset"]!, ""],
    ["a table text with its placeholder filled", zhCn["picker.windowCount"]!.replace("{count}", "3"), ""],
    ["two table texts, a number and a unit", `${zhCn["preview.saved"]} · 1920×1080 · 30 FPS`, ""],
    ["an English word", "Undo", "Undo"],
    ["an English word beside a table text", `${zhCn["editor.reset"]} Layout`, "Layout"],
    ["Chinese that is not in the table", "鸡蛋", "鸡蛋"],
    ["a path and a file name", "/home/user/Desktop/Demo-1.mp4", ""],
    ["a table text holding a language's name, with a size", `${zhCn["settings.modelTurboDescription"]} · 547 MB`, ""],
    ["an English part beside a table text", `${zhCn["editor.reset"]} · Layout · 800x600`, "Layout"],
  ])("%s", (_, text, foreign) => {
    expect(foreign_part(text, "zh-CN", ["Demo"])).toBe(foreign);
  });
});
