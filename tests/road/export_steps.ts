// The export as a user runs it from the editor: Export in the dialog, the end it shows, its panels closed.
import { existsSync, readdirSync } from "node:fs";
import { wait_until, type Program } from "../ui/harness/program";

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

// The editor's export dialog opened; returns the folder it offers.
export async function open_export_dialog(app: Program): Promise<string> {
  await app.click_on("main", "[data-export-button]");
  return wait_until(async () => app.script("main", `const e = document.querySelector('[role=dialog] input[aria-label="Export folder"]'); return e && e.value.startsWith("/") ? e.value : null`) as Promise<string | null>,
    "the export folder offered", 30000, 100);
}

// The export's end panel closed, as the user closes it: the finished-file panel's Close or the failure's first
// button (Close), until neither shows.
export async function close_export_panels(app: Program): Promise<void> {
  await wait_until(async () => {
    const open = (await app.script("main", `const f = document.querySelector("[role=alertdialog] button");
      if (f) { f.setAttribute("data-test-close", ""); return 1; }
      const d = document.querySelector('[role=status] button[aria-label="Close"]');
      if (d) { d.setAttribute("data-test-close", ""); return 1; }
      return 0;`)) as number;
    if (!open) return true;
    await app.click_on("main", "[data-test-close]");
    await sleep(1000);
    return false;
  }, "the export's panels closed", 30000, 200);
}

// Export in the dialog, once its button takes clicks: pressed again while the dialog stays (a click on a loaded
// machine can land while the dialog is still being laid out).
export async function start_export(app: Program): Promise<void> {
  await wait_until(async () => {
    const state = (await app.script("main", `const b = document.querySelector("[role=dialog] [data-export-start]"); return b ? (b.disabled ? "disabled" : "ready") : "gone"`)) as string;
    if (state === "gone") return true;
    if (state === "ready") await app.click_on("main", "[role=dialog] [data-export-start]");
    await sleep(2000);
    return false;
  }, "the export under way", 60000, 200);
}

// The finished-file panel's text, or the failure the export shows.
export async function export_outcome(app: Program): Promise<{ ok?: string; failed?: string }> {
  return wait_until(async () => (await app.script("main", `
    const done = document.querySelector("[role=status]"); if (done) return { ok: done.textContent };
    const failed = document.querySelector("[role=alertdialog]") || document.querySelector("[role=dialog] [role=alert]");
    return failed ? { failed: failed.textContent } : null;`)) as { ok?: string; failed?: string } | null, "the export's end", 20 * 60000, 500);
}

export function readdirSafe(folder: string): string[] {
  return existsSync(folder) ? readdirSync(folder).sort() : [];
}
