// The editor's export in chromium against the stub: the background changed in the side panel reaches the
// request, a cancel before and just as the render starts, the stage texts and frame counter, the failed
// panel's Retry, and the finished file's path copied through the clipboard.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { fail, launch_chromium, start_pages, type Answer, type Call, type Pages } from "../harness/pages";
import { en } from "../../../webui/src/i18n/tables/en";

let browser: Browser;
beforeAll(async () => {
  browser = await launch_chromium();
});
afterAll(async () => {
  await browser.close();
});

const project = {
  schema_version: 1, id: "p1", name: "Demo", created_at_ms: 1, updated_at_ms: 2, duration_seconds: 10, is_open: true,
  status: "editing", editor_state: null,
};
const summary = { id: "p1", name: "Demo", path: "/rec/p1", created_at_ms: 1, updated_at_ms: 2, duration_seconds: 10, is_open: true, status: "editing", can_open: true };
const metadata = { screen_width: 1920, screen_height: 1080, frame_rate: 30, events: [], frame_events: [] };
const started = (path: string) => ({ outputPath: path, width: 1920, height: 1080, totalFrames: 300 });

// The main window with the project left open last time, which goes straight into the editor.
const fixtures = (more: Record<string, Answer> = {}): Record<string, Answer> => ({
  get_recording_status: { is_recording: false, is_paused: false, elapsed_ms: 0, screen_width: 1920, screen_height: 1080, output_dir: null },
  get_displays: [{ id: 1, name: "Screen 1", width: 1920, height: 1080, scale_factor: 1, x: 0, y: 0, is_main: true }],
  check_for_update: { available: false },
  get_recovery_project: summary,
  list_recent_projects: [summary],
  set_project_open_state: null,
  set_editor_mode: null,
  set_toolbar_mode: null,
  load_project_document: project,
  load_camera_recording_layout: null,
  path_exists: (call: Call) => String((call.args as { path: string }).path).endsWith("/raw.mp4"),
  load_project_transcript: null,
  get_transcription_model_catalog: { selected_model_id: null, ready: false, models: [], active_download: null },
  get_recording_metadata: metadata,
  load_frame_events: [],
  load_recording_events: [],
  load_zoom_segments: [],
  generate_auto_zoom_plan: { segments: [], cameraPath: [{ timestamp: 0, zoom: 1, x: 0.5, y: 0.5 }] },
  save_zoom_segments: null,
  save_project_editor_state: project,
  cancel_export: null,
  ...more,
});

// A render that waits until the test settles it.
function held() {
  let settle!: (value: unknown) => void;
  const answer = () => new Promise((resolve) => (settle = resolve));
  return { answer, settle: (value: unknown) => settle(value) };
}

async function with_editor(more: Record<string, Answer>, body: (ui: Pages, main: Page) => Promise<void>): Promise<void> {
  const ui = await start_pages({ browser, fixtures: fixtures(more), viewport: { width: 1440, height: 900 } });
  try {
    const main = await ui.open("main");
    await main.locator("[data-screen=editor] [data-export-button]").waitFor();
    await body(ui, main);
    expect(ui.page_errors).toEqual([]);
  } finally {
    await ui.stop();
  }
}

async function open_export(ui: Pages, main: Page): Promise<void> {
  await main.locator("[data-export-button]").click();
  const dialog = main.getByRole("dialog", { name: "Export" });
  await ui.until(async () => (await dialog.getByLabel("Export folder").inputValue()) === "/home/user/Videos", "the videos folder offered");
  await dialog.getByRole("button", { name: "Export", exact: true }).click();
}

const request_of = (ui: Pages) => (ui.calls_of("render_export_studio_video_cmd")[0]!.args as { request: Record<string, any> }).request;
const cancel_path = (call: Call) => (call.args as { outputPath: string }).outputPath;

describe("export from the editor", () => {
  it("sends the background chosen in the side panel, shows the stages and frames, and copies the file's path", async () => {
    const render = held();
    await with_editor({ render_export_studio_video_cmd: render.answer }, async (ui, main) => {
      await main.locator("[data-tab=canvas]").click();
      await main.getByRole("tab", { name: "Gradient" }).click();
      await open_export(ui, main);
      await ui.until(() => ui.calls_of("render_export_studio_video_cmd").length === 1, "the render request");
      const request = request_of(ui);
      expect(request.output_path).toMatch(/^\/home\/user\/Videos\/vireo_recording_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}\.mp4$/);
      expect([request.output_width, request.output_height]).toEqual([1920, 1080]);
      expect(request.style_config).toMatchObject({ background_kind: "gradient", gradient_angle: 135 });
      expect(request.camera_path).toEqual([{ timestamp: 0, zoom: 1, x: 0.5, y: 0.5 }]);

      await ui.emit("export-started", started(request.output_path));
      await ui.emit("export-stage", "rendering");
      await ui.emit("export-progress", { percent: 40, currentFrame: 120, totalFrames: 300 });
      await ui.until(async () => (await main.getByTestId("export-frames").textContent()) === "40% · 120 / 300", "the frame counter");
      expect(await main.getByTestId("export-stage").textContent()).toBe("Rendering frames and mixing audio…");
      await ui.emit("export-progress", 55);
      await ui.until(async () => ((await main.getByTestId("export-frames").textContent()) ?? "").startsWith("55%"), "a bare percent");

      render.settle(request.output_path);
      const done = main.getByRole("status");
      await done.getByText("Export complete").waitFor();
      await ui.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: ui.origin });
      await done.getByRole("button", { name: "Copy file path" }).click();
      await done.getByText("File path copied.").waitFor();
      expect(await main.evaluate(() => navigator.clipboard.readText())).toBe(request.output_path);
    });
  });

  it("cancelled while the request is being prepared: no render at all, and Export cancelled", async () => {
    const plan = held();
    await with_editor({ generate_auto_zoom_plan: plan.answer, render_export_studio_video_cmd: null }, async (ui, main) => {
      await open_export(ui, main);
      await main.getByRole("button", { name: "Cancel export" }).click();
      plan.settle({ segments: [], cameraPath: [] });
      await main.getByText("Export cancelled").waitFor();
      expect(ui.calls_of("render_export_studio_video_cmd")).toHaveLength(0);
      expect(await main.getByRole("dialog").count()).toBe(0);
    });
  });

  it("cancelled just as the render starts: the exact path sent, again on export-started", async () => {
    const render = held();
    await with_editor({ render_export_studio_video_cmd: render.answer }, async (ui, main) => {
      await open_export(ui, main);
      await ui.until(() => ui.calls_of("render_export_studio_video_cmd").length === 1, "the render request");
      await main.getByRole("button", { name: "Cancel export" }).click();
      await ui.until(() => ui.calls_of("cancel_export").length === 1, "the first cancel");
      const sent = request_of(ui).output_path;
      await ui.emit("export-started", started(sent));
      await ui.until(() => ui.calls_of("cancel_export").length === 2, "the cancel sent again");
      // Exactly the path of the request, both times.
      expect(ui.calls_of("cancel_export").map(cancel_path)).toEqual([sent, sent]);
      render.settle(fail("EXPORT_CANCELLED"));
      await main.getByText("Export cancelled").waitFor();
    });
  });

  it("a failed render says so in the user's words (the tool's text goes to the log), and Retry opens the dialog again", async () => {
    await with_editor({ render_export_studio_video_cmd: fail("Render error: the encoder stopped") }, async (ui, main) => {
      await open_export(ui, main);
      await ui.until(async () => (await main.getByTestId("export-error").count()) === 1, "the failed panel");
      expect(await main.getByTestId("export-error").textContent()).toBe(en["errors.exportFailed"]);
      await main.getByRole("button", { name: "Retry export" }).click();
      await main.getByRole("dialog", { name: "Export" }).waitFor();
      expect(await main.getByRole("dialog", { name: "Export" }).getByLabel("Export folder").inputValue()).toBe("/home/user/Videos");
    });
  });
});

describe("appearance presets", () => {
  it("keeps a preset name to 60 characters, saves it for the next start, and Vertical Short exports 1080 x 1920", async () => {
    const render = held();
    await with_editor({ render_export_studio_video_cmd: render.answer }, async (ui, main) => {
      const name = main.getByPlaceholder("Preset name");
      await name.pressSequentially("p".repeat(61));
      expect((await name.inputValue()).length).toBe(60);
      await name.fill("   ");
      expect(await main.getByRole("button", { name: "Save", exact: true }).isDisabled()).toBe(true);
      await name.fill("Launch look");
      await main.getByRole("button", { name: "Save", exact: true }).click();
      await main.locator("[data-user-presets]").getByRole("button", { name: "Launch look", exact: true }).waitFor();
      const stored = await main.evaluate(() => JSON.parse(localStorage.getItem("vs_appearance_presets_v1") ?? "[]"));
      // The delivered wallpaper travels inside the preset.
      expect(stored[0].appearance.background.imageDataUrl).toMatch(/^data:image\/jpeg;base64,/);

      await main.locator("[data-tab=export]").click();
      await main.locator("[data-layout-preset=vertical-short]").click();
      await open_export(ui, main);
      await ui.until(() => ui.calls_of("render_export_studio_video_cmd").length === 1, "the render request");
      expect([request_of(ui).output_width, request_of(ui).output_height]).toEqual([1080, 1920]);
      expect(request_of(ui).style_config).toMatchObject({ padding: 0.14, corner_radius: 52, shadow: 0.5, background_kind: "solid" });
      render.settle(fail("EXPORT_CANCELLED"));

      await main.reload();
      await main.locator("[data-user-presets]").getByRole("button", { name: "Launch look", exact: true }).waitFor();
    });
  });
});
