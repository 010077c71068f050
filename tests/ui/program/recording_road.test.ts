// The recording road as a new user takes it, with the real pointer and keys: a source on the toolbar, the
// pick on the overlay, the control bar, and the editor with the finished recording.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync } from "node:child_process";
import { existsSync, statSync } from "node:fs";
import path from "node:path";
import { start_program, wait_until, type Program } from "../harness/program";
import { SCENARIO_TIMEOUT_MS, recording_steps } from "../harness/recording_steps";
import type { InputEvent } from "../../../webui/src/shell/commands";

let app: Program;
beforeAll(async () => {
  app = await start_program();
}, SCENARIO_TIMEOUT_MS);
afterAll(async () => {
  await app?.stop();
});

const { centred, toolbar_shape, first_toolbar, maximised, projects_dir, project_folders, probe, toolbar_ready, pick_source, recording_started, stop_from_bar, record_display_from_toolbar, pause_and_resume, finalized_lines, reset_to_toolbar } = recording_steps(() => app);

describe("recording from the toolbar", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  it("records a display: Display, Start Recording on the overlay, 3 s, Stop on the bar, the editor", async () => {
    const before = project_folders();
    await pick_source("display");
    await app.until_x("Pennyvale", (w) => !w.viewable, "main unmapped while the overlay shows");
    await app.click_on("overlay_monitor_0", "[data-action=start-recording]");
    const folder = await recording_started(before);
    await new Promise((done) => setTimeout(done, 3000));  // the recording's length, not a wait for a state
    await stop_from_bar(folder, finalized_lines());
    const video = probe(path.join(folder, "raw.mp4"));
    expect([video.width, video.height]).toEqual([1920, 1080]);
    expect(video.duration).toBeGreaterThan(2);
  });

  it("Escape on an overlay leaves no overlay or control window and brings the toolbar back", async () => {
    await reset_to_toolbar();
    await pick_source("area");
    await app.keys.press("Escape");
    await app.wait_x(/^(Overlay|Recording)$/, (ws) => ws.length === 0, "no overlay and no control window");
    await app.until_x("Pennyvale", toolbar_shape, "main: 960 x 120, centred, above");
  });

  it("area: a drag of 127 x 300 and Enter records nothing; one of 400 x 300 records that area", async () => {
    await pick_source("area");
    const before = project_folders();
    const drag = async (x: number, y: number, width: number, height: number) => {
      await app.pointer.move(x, y);
      await app.pointer.down();
      await app.pointer.move(x + width / 2, y + height / 2);
      await app.pointer.move(x + width, y + height);
      await app.pointer.up();
    };
    await drag(300, 200, 127, 300);
    await wait_until(async () => (await app.script("overlay_monitor_0", "return document.querySelector('[data-testid=area-rect]')?.textContent ?? ''") as string).includes("127x300"), "the 127 x 300 rectangle");
    expect(await app.script("overlay_monitor_0", "return document.querySelector('[data-testid=area-rect]').textContent")).toContain("≥ 128px");
    await app.keys.press("Return");
    // Enter on a rectangle that is too small starts nothing: the overlay stays and no project appears.
    await new Promise((done) => setTimeout(done, 500));
    expect(await app.x_windows(/^Overlay$/)).toHaveLength(1);
    expect(project_folders()).toEqual(before);

    await drag(300, 200, 400, 300);
    await wait_until(async () => (await app.script("overlay_monitor_0", "return document.querySelector('[data-testid=area-rect]')?.textContent ?? ''") as string) === "400x300", "the 400 x 300 rectangle");
    await app.keys.press("Return");
    const folder = await recording_started(before);
    // The bar goes below the recorded area, out of its picture.
    await app.until_x("Recording", (w) => w.viewable && w.y >= 200 + 300 && w.x + w.width / 2 >= 300 && w.x + w.width / 2 <= 700,
      "the bar below the area");
    await new Promise((done) => setTimeout(done, 2000));
    await stop_from_bar(folder, finalized_lines());
    const video = probe(path.join(folder, "raw.mp4"));
    expect([video.width, video.height]).toEqual([400, 300]);
  });

  it("window: hovering a test window outlines its frame, and a click records that window", async () => {
    const picture = path.join(app.x.folder, "green.png");
    execFileSync("convert", ["-size", "500x360", "xc:#00A000", picture]);
    app.x.start_child("display", ["-title", "pv-hover-target", "-geometry", "+700+400", picture]);
    const target = await app.until_x_any("pv-hover-target", (w) => w.viewable, "the test window shown");
    await reset_to_toolbar();
    const before = project_folders();
    await pick_source("window");
    await wait_until(async () => (await app.script("overlay_monitor_0", "return document.querySelector('[data-picker=window]').textContent")) !== "Loading windows...", "the window list");
    await app.pointer.move(target.x + target.width / 2, target.y + target.height / 2);
    await app.pointer.move(target.x + target.width / 2 + 3, target.y + target.height / 2 + 3);
    const box = await wait_until(async () => (await app.script("overlay_monitor_0",
      `const e = document.querySelector('[data-testid=hovered-window]');
       if (!e) return null;
       const r = e.getBoundingClientRect();
       return { x: r.x, y: r.y, width: r.width, height: r.height, text: e.textContent };`)) as { x: number; y: number; width: number; height: number; text: string } | null,
      "the hovered window's box");
    expect(box.text).toContain("pv-hover-target");
    // The box lies on the window's frame: its client area inside, the decorations' few pixels at most around it.
    expect(box.x).toBeLessThanOrEqual(target.x);
    expect(box.y).toBeLessThanOrEqual(target.y);
    expect(box.x + box.width).toBeGreaterThanOrEqual(target.x + target.width);
    expect(box.y + box.height).toBeGreaterThanOrEqual(target.y + target.height);
    expect(box.width).toBeLessThan(target.width + 40);
    // On the screen: the outline's colour at the box's left edge, once the overlay's frame with it is shown.
    let edge = "";
    await wait_until(async () => {
      edge = (await app.x.text("import", "-window", "root", "-crop", `1x1+${Math.round(box.x) + 1}+${Math.round(box.y + box.height / 2)}`, "-depth", "8", "txt:-")) as string;
      const [r, g, b] = (/#([0-9A-Fa-f]{6})/.exec(edge)?.[1] ?? "000000").match(/../g)!.map((h) => parseInt(h, 16));
      return r < 40 && g > 200 && b > 220;
    }, "the outline on the screen", 10000, 100).catch(() => expect.fail(`the outline's edge on the screen: ${edge}`));

    await app.pointer.click(target.x + target.width / 2 + 3, target.y + target.height / 2 + 3);
    const folder = await recording_started(before);
    await new Promise((done) => setTimeout(done, 1500));
    await stop_from_bar(folder, finalized_lines());
    expect(app.log()).toMatch(/\[Recording\] invoking native start_recording \{[^}]*"target":"window"/);
    const video = probe(path.join(folder, "raw.mp4"));
    expect(Math.abs(video.width - target.width)).toBeLessThanOrEqual(box.width - target.width + 2);
    expect(Math.abs(video.height - target.height)).toBeLessThanOrEqual(box.height - target.height + 2);
  });

  it("pause and resume on the bar: the video is as long as the time not paused", async () => {
    const folder = await record_display_from_toolbar();
    // The page's time of its newest timing line of this name (the page and the test share the clock).
    const at_ms = (line: string) => Number([...app.log().matchAll(new RegExp(`\\[PERF_UI\\] ${line} \\{"at_ms":(\\d+)`, "g"))].at(-1)?.[1]);
    const paused_ms = await pause_and_resume(2000, 3000, 2000);  // shortest and longest the pause can be
    await stop_from_bar(folder, finalized_lines());
    const running_ms = at_ms("stop-clicked") - at_ms("recording-started");
    const video = probe(path.join(folder, "raw.mp4"));
    const slack_s = 0.7;  // the first frame comes a moment before recording-started, the last after stop-clicked
    expect(video.duration).toBeGreaterThan((running_ms - paused_ms[1]) / 1000 - slack_s);
    expect(video.duration).toBeLessThan((running_ms - paused_ms[0]) / 1000 + slack_s);
  });
});

describe("the control bar keeps out of the take", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  it("sits at the display's bottom edge, its clicks are no input events, and the shortcuts pause and stop", async () => {
    const folder = await record_display_from_toolbar();
    const bar = await app.until_x("Recording", (w) => w.viewable && w.y + w.height >= 1080 - 40, "the bar at the bottom edge");
    expect(bar.width * bar.height).toBeLessThan(260 * 96);
    // Pause and resume on the bar with instant clicks, then clicks on the desktop: the user's work.
    const button = await app.screen_point("recording_control", 'button[aria-label="Pause recording"]');
    await app.pointer.click(button.x, button.y);
    await app.screen_point("recording_control", 'button[aria-label="Resume recording"]');
    await app.pointer.click(button.x, button.y);
    await app.screen_point("recording_control", 'button[aria-label="Pause recording"]');
    await app.pointer.click(400, 300);
    await app.x.text("xdotool", "click", "--repeat", "3", "--delay", "60", "1");  // instant clicks, none lost
    // The shortcuts, wherever the focus is: pause, resume, then stop, which opens the editor as the bar's stop does.
    await app.keys.press("ctrl+alt+shift+p");
    await app.screen_point("recording_control", 'button[aria-label="Resume recording"]');
    await app.keys.press("ctrl+alt+shift+p");
    await app.screen_point("recording_control", 'button[aria-label="Pause recording"]');
    const finalized = finalized_lines();
    await app.keys.press("ctrl+alt+shift+s");
    await app.until_x("Pennyvale", (w) => w.viewable && maximised(w), "main maximised for the editor", 60000);
    await wait_until(async () => (app.log().match(/\[PERF_UI\] recording-finalized/g) ?? []).length > finalized,
      "the recording-finalized line", 60000, 200);
    await app.wait_x(/^Recording$/, (ws) => ws.length === 0, "the control bar closed");
    const reply = await app.invoke("main", "load_recording_events", { outputDir: folder });
    if (!("ok" in reply)) throw new Error(`load_recording_events: ${JSON.stringify(reply.err)}`);
    const events = reply.ok as InputEvent[];
    const clicks = events.filter((e) => e.event_type === "LeftClick").map((e) => [e.mouse_x, e.mouse_y]);
    expect(clicks).toEqual([[400, 300], [400, 300], [400, 300], [400, 300]]);
    expect(app.log()).toContain("Recording shortcuts held: pause/resume Ctrl+Alt+Shift+P, stop Ctrl+Alt+Shift+S");
  });
});

describe("closing", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  it("exit_app during a recording finishes the recording first", async () => {
    const folder = await record_display_from_toolbar();
    await new Promise((done) => setTimeout(done, 1500));
    await app.script_leaving("recording_control", "window.__PENNYVALE__.invoke('exit_app');");
    await wait_until(async () => !app.alive(), "the program to end", 60000, 200);
    for (const file of ["raw.mp4", "events.db", "project.json"]) expect(existsSync(path.join(folder, file)), file).toBe(true);
    expect(statSync(path.join(folder, "raw.mp4")).size).toBeGreaterThan(1000);
    expect(probe(path.join(folder, "raw.mp4")).duration).toBeGreaterThan(0.5);
    expect(app.log()).toMatch(/Exit: the recording was finalized/);
  });
});
