// The camera window in chromium with its fake camera: the whole recording handshake against the stub.
import { afterAll, beforeAll, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { launch_chromium, start_pages } from "../harness/pages";

let browser: Browser;
beforeAll(async () => {
  browser = await launch_chromium(["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"]);
});
afterAll(async () => {
  await browser.close();
});

it("records: start, ordered chunks with both headers, stop, saved", async () => {
  let bytes = 0;
  const ui = await start_pages({
    browser,
    fixtures: {
      js_log: null,
      begin_camera_recording: null,
      append_camera_recording_chunk: (call) => ((bytes += call.body?.length ?? 0), null),
      finalize_camera_recording: () => bytes,
      discard_camera_recording: null,
    },
  });
  try {
    const camera = await ui.open("camera", "mode=camera");
    await ui.until(() => ui.events.some((e) => e.event === "camera-recorder-ready"), "the recorder ready", 20000);
    await ui.emit("camera-start-recording", { outputDir: "/tmp/é", captureTarget: "display" });
    await ui.until(() => ui.calls_of("append_camera_recording_chunk").length >= 2, "two chunks", 20000);
    await camera.getByText("REC").waitFor();
    await ui.emit("camera-stop-recording", { requestId: "camera-stop-1-abc" });
    await ui.until(() => ui.events.some((e) => e.event === "camera-recording-saved"), "the saved answer", 20000);

    const begin = ui.calls_of("begin_camera_recording")[0].args as { outputDir: string; container: string };
    expect(begin.outputDir).toBe("/tmp/é");
    const chunks = ui.calls_of("append_camera_recording_chunk");
    for (const chunk of chunks) {
      expect(chunk.headers["x-vireoscope-output-dir"]).toBe("L3RtcC_DqQ");
      expect(chunk.headers["x-vireoscope-container"]).toBe(begin.container);
      expect(chunk.body?.length).toBeGreaterThan(0);
    }
    // One chain: every chunk was sent after the one before it had its answer, so they arrived in order; the
    // first carries the container's header.
    const first = chunks[0].body!;
    if (begin.container === "webm") expect(first.subarray(0, 4).toString("hex")).toBe("1a45dfa3");
    else expect(first.subarray(4, 8).toString("latin1")).toBe("ftyp");
    expect(ui.calls_of("finalize_camera_recording")).toEqual([expect.objectContaining({ args: { outputDir: "/tmp/é", container: begin.container } })]);
    expect(ui.events.find((e) => e.event === "camera-recording-saved")?.payload).toEqual({ requestId: "camera-stop-1-abc", saved: true });
    expect(ui.calls_of("discard_camera_recording")).toEqual([]);
    expect(ui.page_errors).toEqual([]);
  } finally {
    await ui.stop();
  }
});

it("shows REC while recording and Saving while the file is finished; the zoom keeps to 1-3; the grip keeps the window square", async () => {
  let finish: (() => void) | null = null;
  const ui = await start_pages({
    browser,
    viewport: { width: 240, height: 240 },
    fixtures: {
      begin_camera_recording: null,
      append_camera_recording_chunk: null,
      // Held until the test lets it go, so the saving state can be seen.
      finalize_camera_recording: () => new Promise((done) => (finish = () => done(1))),
      discard_camera_recording: null,
    },
  });
  try {
    const camera = await ui.open("camera", "mode=camera");
    await ui.until(() => ui.events.some((e) => e.event === "camera-recorder-ready"), "the recorder ready", 20000);
    const badges = () => camera.evaluate(() =>
      Array.from(document.querySelectorAll("[data-screen=camera] span")).map((e) => e.textContent).filter((t) => t === "REC" || t === "Saving"));
    expect(await badges()).toEqual([]);
    await ui.emit("camera-start-recording", { outputDir: "/tmp/rec", captureTarget: "display" });
    await camera.getByText("REC").waitFor();
    expect(await badges()).toEqual(["REC"]);
    await ui.emit("camera-stop-recording", { requestId: "camera-stop-2-def" });
    await camera.getByText("Saving").waitFor();
    expect(await badges()).toEqual(["Saving"]);
    await ui.until(() => finish !== null, "the finishing call");
    finish!();
    await ui.until(() => ui.events.some((e) => e.event === "camera-recording-saved"), "the saved answer");
    await ui.until(async () => (await badges()).length === 0, "no badge once saved");

    // The zoom slider shows on hover; the preview stays mirrored at every zoom.
    await camera.mouse.move(120, 120);
    const slider = camera.locator("input[type=range]");
    const preview = () => camera.evaluate(() => getComputedStyle(document.querySelector("[data-testid=camera-preview]")!).transform);
    for (const [asked, shown] of [["2.5", 2.5], ["5", 3], ["0", 1], ["1.5", 1.5]] as const) {
      await slider.fill(asked);
      await camera.getByText(`${shown.toFixed(1)}x`).waitFor();
      expect(await preview()).toBe(`matrix(${-shown}, 0, 0, ${shown}, 0, 0)`);
    }

    // The grip: the side grows with the larger of the two moves and never falls below 100.
    const grip = await camera.locator("[data-grip]").boundingBox();
    const from = { x: grip!.x + grip!.width / 2, y: grip!.y + grip!.height / 2 };
    const sizes = async (dx: number, dy: number) => {
      const before = ui.ops_of("camera").length;
      await camera.mouse.move(from.x, from.y);
      await camera.mouse.down();
      await camera.mouse.move(from.x + dx, from.y + dy, { steps: 4 });
      await camera.mouse.up();
      await ui.until(() => ui.ops_of("camera").slice(before).some((op) => op.op === "set_size"), "a resize");
      return ui.ops_of("camera").slice(before).filter((op) => op.op === "set_size").map((op) => op.args as { width: number; height: number });
    };
    const grown = await sizes(40, 10);
    expect(grown.at(-1)).toEqual({ width: 280, height: 280 });
    expect(grown.every((s) => s.width === s.height)).toBe(true);
    const shrunk = await sizes(-10, -200);
    expect(shrunk.at(-1)).toEqual({ width: 230, height: 230 });
    const smallest = await sizes(-200, -230);
    expect(smallest.at(-1)).toEqual({ width: 100, height: 100 });
    expect(ui.page_errors).toEqual([]);
  } finally {
    await ui.stop();
  }
});
