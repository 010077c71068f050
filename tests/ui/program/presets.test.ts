// The user's appearance presets in the real program: three saved with the real keys, the program started
// again in the same home, the presets listed in the reopened editor and one of them applied.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { start_program, wait_until, type Program } from "../harness/program";
import { SCENARIO_TIMEOUT_MS, recording_steps } from "../harness/recording_steps";
import { remove_folder } from "../harness/x_server";

let app: Program;
let home: string;
beforeAll(async () => {
  home = mkdtempSync(path.join(tmpdir(), "pv-presets-"));
  app = await start_program({ home });
});
afterAll(async () => {
  await app?.stop();
  remove_folder(home);
});

const { project_folders, pick_source, recording_started, stop_from_bar, finalized_lines } = recording_steps(() => app);

const preset_names = async () =>
  (await app.script("main", "return Array.from(document.querySelectorAll('[data-user-presets] li button[title]')).map((b) => b.textContent)")) as string[];
const title_line = async () => (await app.script("main", "return document.querySelector('[data-screen=editor]')?.textContent ?? ''")) as string;

async function save_preset(name: string, count: number): Promise<void> {
  await app.click_on("main", "[data-tab=canvas]");
  await app.click_on("main", 'input[placeholder="Preset name"]');
  await app.keys.type(name);
  // The keys reach the field through the input method, after the pointer's own events: the field is read first.
  await wait_until(async () => ((await app.script("main", "return document.querySelector('input[placeholder=\"Preset name\"]').value")) === name ? true : null),
    `the name ${name} typed`, 30000, 100);
  await app.click_on("main", 'form button[type=submit]:not([disabled])');
  await wait_until(async () => {
    if ((await preset_names()).length === count) return true;
    const error = await app.script("main", "return document.querySelector('[aria-label=\"My appearance presets\"] [role=alert]')?.textContent ?? null");
    if (error) throw new Error(`Saving the preset failed: ${error}`);
    return null;
  }, `${count} presets listed`, 30000, 100);
}

describe("appearance presets", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  it("three saved presets are listed after a restart and apply", async () => {
    const before = project_folders();
    await pick_source("display");
    await app.click_on("overlay_monitor_0", "[data-action=start-recording]");
    const folder = await recording_started(before);
    await new Promise((done) => setTimeout(done, 2000));  // the recording's length, not a wait for a state
    await stop_from_bar(folder, finalized_lines());

    await save_preset("Wallpaper look", 1);
    await app.click_on("main", "[data-tab=export]");
    await app.click_on("main", "[data-layout-preset=vertical-short]");
    await save_preset("Tall reel", 2);
    await app.click_on("main", "[data-tab=export]");
    await app.click_on("main", "[data-layout-preset=square-social]");
    await save_preset("Square post", 3);
    await wait_until(async () => ((await title_line()).includes("1080×1080") ? true : null), "the square output", 30000, 100);

    await app.stop();
    app = await start_program({ home });
    // The project left open comes back in the editor.
    await app.screen_point("main", "[data-screen=editor] [data-user-presets]");
    await wait_until(async () => ((await preset_names()).length === 3 ? true : null), "the presets listed again", 60000, 200);
    expect(await preset_names()).toEqual(["Wallpaper look", "Tall reel", "Square post"]);
    await app.click_on("main", '[data-user-presets] li:nth-child(2) button[title="Apply preset"]');
    await wait_until(async () => ((await title_line()).includes("1080×1920") ? true : null), "the tall output after applying", 30000, 100);
  });
});
