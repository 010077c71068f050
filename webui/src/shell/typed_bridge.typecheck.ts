// Checked by the type check only (never bundled, never run): each marked line must fail to type-check, so a
// misspelt command, argument, field or event fails the front end's build.
import { emit, invoke, listen } from "./bridge";

export async function typedBridgeChecks(): Promise<void> {
  // @ts-expect-error: no such command
  await invoke("get_display");
  // @ts-expect-error: a misspelt argument key
  await invoke("js_log", { level: "info", mesage: "x" });
  // @ts-expect-error: a missing argument
  await invoke("path_exists", {});
  // @ts-expect-error: an argument of the wrong type
  await invoke("set_client_events_enabled", { enabled: "yes" });
  // @ts-expect-error: a command with arguments needs them
  await invoke("load_frame_events");
  // @ts-expect-error: the camera chunk goes as a raw body
  await invoke("append_camera_recording_chunk", {});

  const status = await invoke("get_recording_status");
  // @ts-expect-error: a misspelt result field
  void status.elapsedMs;
  const elapsed: number = status.elapsed_ms;
  void elapsed;

  await invoke("start_recording", {
    config: { output_dir: "/p", frame_rate: 30, target: { type: "display", display_id: 1 } },
  });
  await invoke("start_recording", {
    // @ts-expect-error: a capture target's tag decides its fields
    config: { output_dir: "/p", frame_rate: 30, target: { type: "window", display_id: 1 } },
  });
  await invoke("append_camera_recording_chunk", {}, { body: new ArrayBuffer(1), headers: {} });

  await listen("recording-pause-changed", (event) => {
    const paused: boolean = event.payload;
    void paused;
  });
  await listen("export-progress", (event) => {
    // @ts-expect-error: a misspelt payload field
    void event.payload.current_frame;
  });
  // @ts-expect-error: no such event
  await listen("recording-stoped", () => {});

  await emit("camera-stop-recording", { requestId: "camera-stop-1-a" });
  await emit("recording-finalization-failed");
  // @ts-expect-error: pages emit only their own events
  await emit("recording-started", "/p");
  // @ts-expect-error: a page event's payload is checked
  await emit("crop-updated", { x: 0, y: 0, width: 1 });
}
