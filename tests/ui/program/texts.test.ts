// The real program in simplified Chinese, on a take recorded here: the language set as the settings' list sets
// it (stored, then this window told), then the editor with each side tab, the export dialog, the toolbar in
// its own 960 x 120 window and the library. Every visible text comes from the Chinese table, and none is cut
// off in its control, with the program's own fonts and window sizes. PV_SCREENSHOTS names a folder that gets
// a screenshot of the screen at each step.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { start_program, wait_until, type Program } from "../harness/program";
import { SCENARIO_TIMEOUT_MS, recording_steps } from "../harness/recording_steps";
import { back_end_names } from "../harness/back_end_names";
import { VISIBLE_TEXTS_SCRIPT, first_of_each, text_problems, type Seen } from "../harness/visible_texts";
import { zhCn } from "../../../webui/src/i18n/tables/zh_cn";

let app: Program;
beforeAll(async () => {
  app = await start_program();
});
afterAll(async () => {
  await app?.stop();
});

const steps = recording_steps(() => app);
const shots = process.env.PV_SCREENSHOTS;

describe("simplified Chinese in the program", { timeout: 2 * SCENARIO_TIMEOUT_MS }, () => {
  it("the editor, its tabs, the export dialog, the toolbar and the library show only texts of the Chinese table, none cut off", async () => {
    await steps.toolbar_ready();
    const before = steps.project_folders();
    const finalized = (app.log().match(/\[PERF_UI\] recording-finalized/g) ?? []).length;
    await steps.pick_source("display");
    await app.click_on("overlay_monitor_0", "[data-action=start-recording]");
    const folder = await steps.recording_started(before);
    await wait_until(async () => {
      const status = (await app.invoke("recording_control", "get_recording_status")) as { ok?: { elapsed_ms: number } };
      return (status.ok?.elapsed_ms ?? 0) >= 2000 || null;
    }, "two seconds recorded", 30000, 200);
    await steps.stop_from_bar(folder, finalized);

    await app.script("main", `localStorage.setItem("vs_locale", "zh-CN");
      window.dispatchEvent(new CustomEvent("vs-locale-change", { detail: "zh-CN" })); return null;`);
    await wait_until(async () => (await app.script("main", "return document.documentElement.lang")) === "zh-CN" || null, "the editor in Chinese", 30000, 100);
    const names = await back_end_names(app);
    const problems: string[] = [];
    if (shots) mkdirSync(shots, { recursive: true });
    const check = async (screen: string) => {
      problems.push(...text_problems((await app.script("main", VISIBLE_TEXTS_SCRIPT)) as Seen, "zh-CN", screen, names));
      if (shots) writeFileSync(path.join(shots, `${screen.replace(/[^\w]+/g, "-")}.png`), await app.screen_png());
    };

    const tabs = (await app.script("main", "return [...document.querySelectorAll('[data-tab]')].map((t) => t.dataset.tab)")) as string[];
    expect(tabs).toContain("transcript");
    for (const tab of tabs) {
      await app.click_on("main", `[data-tab=${tab}]`);
      await wait_until(async () => (await app.script("main", `return document.querySelector('[data-tab=${tab}][aria-pressed=true]') ? 1 : null`)), `the ${tab} tab`);
      await check(`editor ${tab}`);
    }

    await app.click_on("main", "[data-export-button]");
    await wait_until(async () => (await app.script("main", "return document.querySelector('[role=dialog] [data-export-start]') ? 1 : null")), "the export dialog");
    await check("export dialog");
    await app.click_on("main", `[role=dialog] button[aria-label="${zhCn["common.close"]}"]`);
    await wait_until(async () => (await app.script("main", "return document.querySelector('[role=dialog]') ? null : 1")), "the export dialog closed");

    await app.click_on("main", `button[aria-label="${zhCn["titlebar.closeProject"]}"]`);
    await app.until_x("Pennyvale", steps.first_toolbar, "the toolbar: 960 x 120, centred");
    await app.screen_point("main", "[data-screen=main] button[data-source=display]");
    await check("toolbar");

    await app.click_on("main", `button[title="${zhCn["toolbar.projects"]}"]`);
    await wait_until(async () => (await app.script("main", "return document.querySelector('[data-screen=library] li') ? 1 : null")), "the library with the take", 60000);
    await check("library");

    expect(first_of_each(problems)).toEqual([]);
  });
});
