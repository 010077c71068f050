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
