// A user who works in Simplified Chinese, from a fresh home on a busy machine: the language chosen in the
// settings, then the toolbar, a short take, the editor, the export dialog and the library. On each screen every
// visible text and every label comes from the string table (no English words left), and no text is cut off or
// runs out of its control.
import { describe, it } from "vitest";
import { wait_until, type Program } from "../ui/harness/program";
import { recording_steps } from "../ui/harness/recording_steps";
import { back_end_names } from "../ui/harness/back_end_names";
import { zhCn } from "../../webui/src/i18n/tables/zh_cn";
import { LANGUAGES } from "../../webui/src/i18n/languages";
import { load_workers } from "./busy_machine";
import { close_editor } from "./editor_checks";
import { fresh_program } from "./fresh_program";
import { Road, walk } from "./road";

let app: Program;
fresh_program((started) => {
  app = started;
});

const steps = recording_steps(() => app);
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

interface Findings {
  english: string[];  // visible texts and labels with English words in them
  overflow: string[];  // texts wider or taller than the box that holds them
}

// Words that are the same in every language of the program: formats, units, names (its own, its folder's, the
// speech models', the test display's monitor), and each language's own name in the list of languages.
const KEPT_WORDS = ["MP4", "GIF", "FPS", "HD", "4K", "2K", "px", "ms", "dB", "MB", "GB", "KB", "H.264", "AAC", "WebM", "Pennyvale Recordings", "Pennyvale",
  "Whisper Turbo", "Whisper Small", "Whisper", "screen", "Ctrl", "Shift", "Alt", ...LANGUAGES.map((l) => l.name)];

// A page script: what the page shows in English and what does not fit. Texts that are the user's own (a
// project's name, a folder's path) and hidden elements are left out.
const LOOK = `
const kept = new RegExp("(?<![A-Za-z])(" + arguments[0].map((w) => w.replace(/[.()]/g, "\\\\$&")).join("|") + ")(?![A-Za-z])", "g");
const own = "[data-project-name], [data-name], input, textarea, [data-title-line], [data-current-time], [data-duration], [data-tick], [data-piece], [data-zoom], code, kbd";
const shown = (e) => { for (let n = e; n; n = n.parentElement) { const s = getComputedStyle(n); if (s.display === "none" || s.visibility === "hidden" || Number(s.opacity) === 0) return false; }
  const r = e.getBoundingClientRect(); return r.width > 0 && r.height > 0 && r.bottom > 0 && r.right > 0 && r.top < innerHeight && r.left < innerWidth; };
const english = (t) => !t.startsWith("/") && /[A-Za-z]{2,}/.test(t.replace(kept, ""));
const where = (e) => e.tagName.toLowerCase() + (e.getAttribute("data-testid") ? "[" + e.getAttribute("data-testid") + "]" : "") + (e.className && typeof e.className === "string" ? "." + e.className.split(" ").slice(0, 2).join(".") : "");
const found = { english: [], overflow: [] };
const root = document.querySelector(arguments[1]) || document.body;
const names = new Set(arguments[2]);
const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
for (let n; (n = walker.nextNode());) {
  const text = n.textContent.trim();
  const e = n.parentElement;
  if (!text || !e || e.closest(own) || e.closest("script, style") || !shown(e)) continue;
  if (english(text)) found.english.push(text + " (" + where(e) + ")");
  // The text's own box against the nearest box that clips it or the control that holds it.
  const range = document.createRange();
  range.selectNodeContents(n);
  const t = range.getBoundingClientRect();
  let holder = e;
  for (let p = e; p && p !== document.body; p = p.parentElement) {
    const s = getComputedStyle(p);
    if (p.matches("button, [role=tab], [role=radio], label, option, select, a") || s.overflow !== "visible" || s.overflowX !== "visible") { holder = p; break; }
  }
  const h = holder.getBoundingClientRect();
  // A box that scrolls its content vertically cuts nothing off there: the rest is a scroll away.
  const scrolls = ["auto", "scroll"].includes(getComputedStyle(holder).overflowY);
  const out = t.left < h.left - 2 || t.right > h.right + 2 || (!scrolls && (t.top < h.top - 2 || t.bottom > h.bottom + 2));
  const clipped = holder.scrollWidth > holder.clientWidth + 2 && getComputedStyle(holder).overflowX !== "visible" && getComputedStyle(holder).overflowX !== "auto" && getComputedStyle(holder).overflowX !== "scroll";
  if (out || clipped) found.overflow.push(text + " (" + where(holder) + ": text " + Math.round(t.width) + "x" + Math.round(t.height) + ", box " + Math.round(h.width) + "x" + Math.round(h.height) + ")");
}
for (const e of root.querySelectorAll("[title], [placeholder]")) {
  if (e.closest(own.replace("input, textarea, ", "")) || !shown(e)) continue;
  for (const a of ["title", "placeholder"]) { const v = e.getAttribute(a); if (v && english(v) && !names.has(v)) found.english.push(a + "=" + v + " (" + where(e) + ")"); }
}
return found;`;

// `root`: the part of the page looked at (a dialog over the editor), the whole page by default.
async function look(road: Road, id: string, label: string, what: string, root = "body"): Promise<void> {
  // A sound device's or display's name comes from the system, in whatever language it has; a control's tooltip
  // that is such a name is no English of ours.
  const found = (await app.script(label, LOOK, [KEPT_WORDS, root, await back_end_names(app)])) as Findings;
  const shot = road.save_png(`${id}.png`, await app.screen_png_of(label));
  const list = (items: string[]) => [...new Set(items)].slice(0, 12).join("; ");
  road.check(`${id}-no-english`, found.english.length === 0,
    found.english.length ? `${what} shows English: ${list(found.english)}` : `${what}: every text in Chinese`, shot);
  road.check(`${id}-fits`, found.overflow.length === 0,
    found.overflow.length ? `${what} has text running out of its box: ${list(found.overflow)}` : `${what}: every text inside its box`, shot);
}

describe("the program in Simplified Chinese", { timeout: 20 * 60 * 1000 }, () => {
  it("shows the toolbar, the editor, the export dialog and the library in Chinese, every text inside its box", async () => {
    const road = new Road("chinese", "Simplified Chinese from the settings");
    await walk(road, async () => {
      road.note(`machine kept busy by ${load_workers()} stress-ng workers`);
      await steps.toolbar_ready();
      await app.click_on("main", 'button[title="Settings"]');
      await app.window("settings");
      await road.step("language-chosen", "简体中文 chosen in the settings", async () => {
        await wait_until(async () => (await app.script("settings", `
          const r = [...document.querySelectorAll("[role=radio]")].find((e) => e.textContent.includes("简体中文"));
          if (!r) return null; r.setAttribute("data-test-zh", ""); return 1;`)), "the language list", 30000, 200);
        await app.click_on("settings", "[data-test-zh]");
        await wait_until(async () => (await app.script("main", "return document.documentElement.lang")) === "zh-CN" || null, "the main window in Chinese", 30000, 100);
      });
      await look(road, "settings", "settings", "the settings window");
      await app.click_on("settings", "button[data-settings-close]");
      await app.until_labels((labels) => !labels.includes("settings"), "the settings window closed");

      await steps.toolbar_ready();
      await look(road, "toolbar", "main", "the toolbar");

      const before = steps.project_folders();
      await steps.pick_source("display");
      await look(road, "overlay", "overlay_monitor_0", "the display overlay");
      await app.click_on("overlay_monitor_0", "[data-action=start-recording]");
      // The control bar's buttons are named in Chinese now.
      const stop = `button[aria-label="${zhCn["toolbar.stopRecording"]}"]`;
      await road.step("recording-started", "the recording started", async () => {
        await app.until_x("Recording", (w) => w.viewable, "the control bar shown");
        await app.window("recording_control");
        await app.screen_point("recording_control", `${stop}:not([disabled])`);
      }, async () => road.save_png("start-failed.png", await app.screen_png()));
      await wait_until(async () => steps.project_folders().find((f) => !before.includes(f)), "the new project folder");
      await sleep(1500);
      await look(road, "control-bar", "recording_control", "the recording's control bar");
      await sleep(2500);
      await road.step("editor-opens", "the editor after Stop", async () => {
        await app.click_on("recording_control", stop);
        await app.until_x("Pennyvale", (w) => w.viewable && steps.maximised(w), "main maximised for the editor", 60000);
        await app.screen_point("main", "[data-screen=editor]");
      }, async () => road.save_png("after-stop.png", await app.screen_png()));
      await app.screen_point("main", "[data-preview-video]");
      await sleep(1000);
      await look(road, "editor", "main", "the editor");

      await app.click_on("main", "[data-export-button]");
      await app.screen_point("main", "[role=dialog] [data-export-start]");
      await look(road, "export-dialog", "main", "the export dialog", "[role=dialog]");
      await app.keys.press("Escape");
      await wait_until(async () => (await app.script("main", "return document.querySelector('[role=dialog]') ? null : 1")), "the export dialog closed", 10000, 200)
        .catch(async () => app.click_on("main", "[role=dialog] button[aria-label]"));

      await close_editor(app);
      await app.click_on("main", `button[title="${zhCn["toolbar.projects"]}"]`);
      await wait_until(async () => (await app.script("main", "return document.querySelector('[data-project] img[data-thumbnail]') ? 1 : null")), "the library's card", 60000, 200);
      await sleep(1000);
      await look(road, "library", "main", "the library");
    });
  });
});
