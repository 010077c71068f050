// Close on the toolbar ends the program, as a new user would close it.
import { afterAll, beforeAll, expect, it } from "vitest";
import { start_program, wait_until, type Program } from "../harness/program";

let app: Program;
beforeAll(async () => {
  app = await start_program();
});
afterAll(async () => {
  await app?.stop();
});

it("close in the toolbar view ends the program", async () => {
  await app.until_x("Pennyvale", (w) => w.viewable && w.width === 960 && w.height === 120, "the toolbar");
  await app.click_on("main", 'button[aria-label="Close application"]');
  await wait_until(async () => !app.alive(), "the program to end", 30000, 100);
  // An ended program leaves no panic behind it (a panic ends with code 101 and says so in the log).
  expect(app.log()).not.toMatch(/panicked|panic:/);
});
