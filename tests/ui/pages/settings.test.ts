// The settings window's page in chromium against the stub: the model downloads and their events, the usage
// switch when the back end refuses, an update that fails verification, and the jump to the models.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { fail, launch_chromium, start_pages, type Answer, type Pages } from "../harness/pages";

let browser: Browser;
beforeAll(async () => {
  browser = await launch_chromium();
});
afterAll(async () => {
  await browser.close();
});

const model = (id: string, name: string, downloaded: boolean) => ({
  id, engine_id: "whisper_cpp", name, description: `${name} from the catalogue`, size_label: id === "small" ? "465 MB" : "547 MB",
  recommended: id !== "small", downloaded,
});
const catalogue = (over: Record<string, unknown> = {}) => ({
  selected_model_id: null,
  ready: false,
  models: [model("large-v3-turbo-q5_0", "Whisper Large v3 Turbo", false), model("small", "Whisper Small", false), model("base", "Whisper Base", true)],
  active_download: null,
  ...over,
});

const settings_fixtures = (more: Record<string, Answer> = {}): Record<string, Answer> => ({
  get_client_events_enabled: true,
  get_recording_directory: "/home/user/Videos/Pennyvale",
  get_transcription_model_catalog: catalogue(),
  get_recording_shortcuts: { pause_resume: "Ctrl+Alt+Shift+P", stop: "Ctrl+Alt+Shift+S" },
  js_log: null,
  ...more,
});

async function with_settings(fixtures: Record<string, Answer>, body: (ui: Pages, page: Page) => Promise<void>, query = "mode=settings") {
  const ui = await start_pages({ browser, fixtures: settings_fixtures(fixtures), viewport: { width: 520, height: 720 } });
  try {
    const page = await ui.open("settings", query);
    await page.getByTestId("model-row-small").waitFor();
    await body(ui, page);
    expect(ui.page_errors).toEqual([]);
  } finally {
    await ui.stop();
  }
}

describe("model downloads", () => {
  it("shows the progress line and bar, ignores other rows meanwhile, and a download error clears the bar", async () => {
    await with_settings({ download_transcription_model: catalogue({ active_download: null }) }, async (ui, page) => {
      // The special descriptions and the size label.
      await expect.poll(() => page.getByTestId("model-row-small").textContent()).toContain("Uses less memory and works well on older devices · 465 MB");
      expect(await page.getByTestId("model-row-large-v3-turbo-q5_0").textContent()).toContain("Better for Chinese and mixed Chinese-English speech");
      expect(await page.getByTestId("model-row-base").textContent()).toContain("Whisper Base from the catalogue · 547 MB");
      expect(await page.getByTestId("models-badge").textContent()).toBe("Required for transcription");

      await page.getByRole("button", { name: "Download 465 MB" }).click();
      await ui.until(() => ui.calls_of("download_transcription_model").length === 1, "the download request");
      expect(ui.calls_of("download_transcription_model")[0].args).toEqual({ modelId: "small" });
      await ui.emit("transcription-model-download-progress",
        { model_id: "small", downloaded_bytes: 1048575, total_bytes: 487614201, percent: 0.21, bytes_per_second: 2097152 });
      const progress = page.getByTestId("model-progress-small");
      await expect.poll(() => progress.textContent()).toContain("0% · 1024 KB / 465.0 MB · 2.0 MB/s");
      expect(await progress.textContent()).toContain("Downloading in background; you can safely close this window");

      // Every other button is disabled, and pressing another row selects nothing.
      expect(await page.getByRole("button", { name: "Download 547 MB" }).isDisabled()).toBe(true);
      expect(await page.getByRole("button", { name: "Delete" }).isDisabled()).toBe(true);
      await page.getByTestId("model-row-base").click();
      await page.getByTestId("model-row-large-v3-turbo-q5_0").click();
      await page.evaluate(() => new Promise((done) => setTimeout(done, 200)));
      expect(ui.calls_of("select_transcription_model")).toEqual([]);

      await ui.emit("transcription-model-download-error", { model_id: "small", error: "SHA-1 mismatch for ggml-small.bin" });
      await page.getByTestId("models-error").waitFor();
      expect(await page.getByTestId("models-error").textContent()).toBe("SHA-1 mismatch for ggml-small.bin");
      expect(await progress.count()).toBe(0);
      expect(await page.getByRole("button", { name: "Download 465 MB" }).isDisabled()).toBe(false);
    });
  });

  it("selects a row when nothing runs, and the models-changed event marks it ready", async () => {
    await with_settings({ select_transcription_model: catalogue({ selected_model_id: "base", ready: true }) }, async (ui, page) => {
      await page.getByTestId("model-row-base").click();
      await ui.until(() => ui.calls_of("select_transcription_model").length === 1, "the selection");
      expect(ui.calls_of("select_transcription_model")[0].args).toEqual({ modelId: "base" });
      await expect.poll(() => page.getByTestId("model-row-base").getAttribute("aria-checked")).toBe("true");
      expect(await page.getByTestId("models-badge").textContent()).toBe("Ready");
      await ui.emit("transcription-models-changed", catalogue({ selected_model_id: "small", ready: false }));
      await expect.poll(() => page.getByTestId("model-row-small").getAttribute("aria-checked")).toBe("true");
      expect(await page.getByTestId("models-badge").textContent()).toBe("Required for transcription");
    });
  });
});

describe("usage statistics", () => {
  it("keeps the old value and shows the error line when the back end refuses", async () => {
    await with_settings({ set_client_events_enabled: fail("events.db is read-only") }, async (ui, page) => {
      const toggle = page.getByRole("switch", { name: "Anonymous usage statistics" });
      await expect.poll(() => toggle.isDisabled()).toBe(false);
      expect(await toggle.getAttribute("aria-checked")).toBe("true");
      await toggle.click();
      await page.getByText("Unable to load or save this setting. Please try again.").waitFor();
      expect(ui.calls_of("set_client_events_enabled").map((c) => c.args)).toEqual([{ enabled: false }]);
      expect(await toggle.getAttribute("aria-checked")).toBe("true");
    });
  });

  it("stays disabled with the error line when the value cannot be read", async () => {
    await with_settings({ get_client_events_enabled: fail("no database") }, async (_ui, page) => {
      await page.getByText("Unable to load or save this setting. Please try again.").waitFor();
      expect(await page.getByRole("switch", { name: "Anonymous usage statistics" }).isDisabled()).toBe(true);
    });
  });
});

describe("updates", () => {
  it("names a verification failure that arrives as JSON text", async () => {
    const error = JSON.stringify({ phase: "verifying", code: "signature_invalid", message: "bad signature" });
    await with_settings({ install_available_update: fail(error) }, async (ui, page) => {
      await page.getByRole("button", { name: "Check and install update" }).click();
      await expect.poll(() => page.getByTestId("update-status").textContent()).toBe("The update could not be verified. Try again later.");
      expect(ui.calls_of("install_available_update")).toHaveLength(1);
      expect(await page.getByRole("button", { name: "Check and install update" }).isDisabled()).toBe(false);
    });
  });

  it("shows the download bar while the update downloads, then the latest version", async () => {
    let finish: (value: unknown) => void = () => {};
    const answer = new Promise((done) => (finish = done));
    await with_settings({ install_available_update: () => answer }, async (ui, page) => {
      await page.getByRole("button", { name: "Check and install update" }).click();
      await ui.until(() => ui.calls_of("install_available_update").length === 1, "the install request");
      await ui.emit("update-progress",
        { operationId: 1, phase: "downloading", downloadedBytes: 524288, totalBytes: 2097152, percent: 25, bytesPerSecond: null });
      const bar = page.getByRole("progressbar", { name: "Downloading update…" });
      await bar.waitFor();
      expect(await bar.getAttribute("aria-valuenow")).toBe("25");
      expect(await page.getByTestId("update-status").textContent()).toBe("Downloading update…");
      expect(await page.getByText("25% · 512 KB / 2.0 MB").count()).toBe(1);
      finish({ status: "latest" });
      await expect.poll(() => page.getByTestId("update-status").textContent()).toBe("You are using the latest version.");
      expect(await bar.count()).toBe(0);
    });
  });
});

describe("the jump to the models", () => {
  // How far the models' header is from the top of the scrolled list.
  const models_offset = (page: Page) => page.evaluate(() => {
    const models = document.querySelector("[data-testid=transcription-models]")!.getBoundingClientRect();
    const list = models.top - (document.querySelector("[data-testid=transcription-models]")!.parentElement!.getBoundingClientRect().top);
    return Math.round(list) || 0;  // never -0
  });

  it("scrolls there when opened for it, and again when asked while open", async () => {
    // A catalogue long enough for the models to reach the top of the list.
    const long = catalogue({ models: [...catalogue().models, model("medium", "Whisper Medium", false), model("tiny", "Whisper Tiny", false)] });
    await with_settings({ get_transcription_model_catalog: long }, async (ui, page) => {
      await expect.poll(() => models_offset(page)).toBe(0);
      // The user scrolls away; the editor asks for the models again.
      await page.evaluate(() => document.querySelector("[data-testid=transcription-models]")!.parentElement!.scrollTo({ top: 0 }));
      await expect.poll(() => models_offset(page)).toBeGreaterThan(0);
      await ui.emit("settings-section-requested", "transcription");
      await expect.poll(() => models_offset(page)).toBe(0);
      await ui.emit("settings-section-requested", "general");
    }, "mode=settings&section=transcription");
  });
});
