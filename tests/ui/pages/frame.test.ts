// The landed frame in several windows at once: what one window stores reaches the others.
import { afterAll, beforeAll, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { launch_chromium, start_pages } from "../harness/pages";

let browser: Browser;
beforeAll(async () => {
  browser = await launch_chromium();
});
afterAll(async () => {
  await browser.close();
});

it("switches every window to the language chosen in one of them", async () => {
  const ui = await start_pages({ browser });
  try {
    const main = await ui.open("main");
    const settings = await ui.open("settings", "mode=settings");
    const lang = (page: typeof main) => page.evaluate(() => document.documentElement.lang);
    await ui.until(async () => (await lang(main)) === "en" && (await lang(settings)) === "en", "English at start");
    // What the settings page's language list does: store the code, then tell its own window.
    await settings.evaluate(() => {
      window.localStorage.setItem("vs_locale", "de");
      window.dispatchEvent(new CustomEvent("vs-locale-change", { detail: "de" }));
    });
    await ui.until(async () => (await lang(main)) === "de", "the main window in German");
    expect(await lang(settings)).toBe("de");
    expect(ui.page_errors).toEqual([]);
  } finally {
    await ui.stop();
  }
});
