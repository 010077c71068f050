// The export dialog's folder and the finished file's delivery in the real program, on a desktop where no file
// manager answers: "Choose…" opens the folder dialog on its first real click, and the folder chosen there is
// where the file goes; "Show in folder" then says that nothing showed the folder and offers the path, which
// lands on the clipboard. The opener is a stand-in first on the search path that ends as xdg-open does when it
// finds no program for a folder (exit status 3); the session bus is one nobody listens on.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { start_program, wait_until, type Program } from "../harness/program";
import { SCENARIO_TIMEOUT_MS, recording_steps } from "../harness/recording_steps";
import { remove_folder } from "../harness/x_server";

let app: Program;
let work: string;
let chosen: string;   // the folder picked in the folder dialog
let opened: string;   // what the stand-in opener was asked to open, a line each
beforeAll(async () => {
  work = mkdtempSync(path.join(tmpdir(), "pv-export-dialog-"));
  chosen = path.join(work, "Clips for review");
  mkdirSync(chosen);
  const bin = path.join(work, "bin");
  mkdirSync(bin);
  opened = path.join(work, "opened");
  writeFileSync(path.join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\nexit 3\n`);
  chmodSync(path.join(bin, "xdg-open"), 0o755);
  app = await start_program({
    env: { PATH: `${bin}:${process.env.PATH ?? "/usr/bin:/bin"}`, DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(work, "no-bus")}` },
  });
}, 300000);
afterAll(async () => {
  await app?.stop();
  if (work) remove_folder(work);
});

const { project_folders, pick_source, recording_started, stop_from_bar, finalized_lines } = recording_steps(() => app);
const query = (body: string, args: unknown[] = []) => app.script("main", body, args);
const value_of = (selector: string) => query("const e = document.querySelector(arguments[0]); return e ? e.value : null", [selector]);
const text_of = (selector: string) => query("const e = document.querySelector(arguments[0]); return e ? e.textContent : null", [selector]);
const dialog_title = "Select Export Folder";
const folder_dialogs = () => app.x_windows(new RegExp(`^${dialog_title}$`));

describe("the export dialog's folder and the finished file", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  it("Choose… opens the folder dialog on the first click, and the file goes to the folder chosen there", async () => {
    const before = project_folders();
    await pick_source("display");
    await app.click_on("overlay_monitor_0", "[data-action=start-recording]");
    const folder = await recording_started(before);
    await new Promise((done) => setTimeout(done, 1500));
    await stop_from_bar(folder, finalized_lines());

    await app.click_on("main", "[data-export-button]");
    const offered = await wait_until(async () => ((await value_of('[role=dialog] input[aria-label="Export folder"]')) as string | null) || null,
      "the offered folder", 30000, 100);
    expect(offered).not.toBe(chosen);
    // The clicks the page sees, to tell a click it never got (a loaded machine) from one it got without effect.
    await query(`window.__pvClicks = 0; document.addEventListener("click", () => { window.__pvClicks += 1; }, true); return null;`);
    await app.click_on("main", '[role=dialog] button[data-choose-folder]');
    await wait_until(async () => ((await query("return window.__pvClicks")) as number) >= 1 || null, "the page's click", 10000, 50);
    const shown = await wait_until(async () => (await folder_dialogs()).find((w) => w.viewable) ?? null, "the folder dialog after one click", 15000, 100);
    expect(await query("return window.__pvClicks")).toBe(1);
    expect(shown.title).toBe(dialog_title);

    // The dialog starts in the offered folder; the location field (ctrl+L) takes the chosen one, Return picks it.
    await app.keys.press("ctrl+l");
    await app.keys.type(chosen);
    const closed = async () => (await folder_dialogs()).length === 0 || null;
    await app.keys.press("Return");
    if (!(await wait_until(closed, "the folder dialog closed", 5000, 100).catch(() => null))) await app.keys.press("Return");
    await wait_until(closed, "the folder dialog closed", 30000, 100);
    await wait_until(async () => (await value_of('[role=dialog] input[aria-label="Export folder"]')) === chosen || null,
      "the chosen folder in the dialog", 30000, 100);

    await app.click_on("main", '[role=dialog] [data-choice="720P"]');
    await app.click_on("main", "[data-export-start]:not([disabled])");
    await wait_until(async () => (await text_of("[role=status]")) ?? null, "the finished-file panel", 240000, 250);
    const files = readdirSync(chosen).filter((f) => f.endsWith(".mp4"));
    expect(files).toHaveLength(1);
    const probe = execFileSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0",
      path.join(chosen, files[0]!)], { encoding: "utf8" });
    expect(probe.trim()).toBe("1280,720");
  });

  it("Show in folder with no file manager: the panel says nothing showed it and offers the path, which reaches the clipboard", async () => {
    const file = (await value_of('[role=status] input[aria-label="Exported file path"]')) as string;
    expect(path.dirname(file)).toBe(chosen);
    await app.click_on("main", "[role=status] button[data-reveal]");
    const said = await wait_until(async () => (await text_of("[data-export-message]")) || null, "the panel's answer", 30000, 100);
    expect(said).toBe("Unable to open the folder. You can copy the file path below.Copy file path");
    // The opener was asked for the file's folder, never the file.
    expect(existsSync(opened) ? readFileSync(opened, "utf8") : "").toBe(`${chosen}\n`);

    await app.click_on("main", "[data-export-message] button[data-offered-copy-path]");
    await wait_until(async () => (await text_of("[data-export-message]")) === "File path copied." || null, "the path copied", 30000, 100);
    const clipboard = await app.x.text("xclip", "-o", "-selection", "clipboard");
    expect(clipboard).toBe(file);
  });
});
