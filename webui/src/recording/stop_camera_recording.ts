// The stop handshake with the camera window, used by the recording control bar and the main window: ask the
// camera window to save its recording and wait for its answer to this very request.
import { emit, invoke, listen } from "../shell/bridge";
import { perfUi } from "../startup/perf_ui";

export const CAMERA_SAVE_TIMEOUT_MS = 6000;

// "camera-stop-", the time in ms since the epoch, "-", and the base-36 digits of a random fraction.
export function cameraStopRequestId(now = Date.now(), random = Math.random()): string {
  return `camera-stop-${now}-${random.toString(36).slice(2)}`;
}

async function cameraWindowOpen(): Promise<boolean> {
  try {
    return await invoke("is_camera_window_open");
  } catch {
    return false;
  }
}

// Resolves when no camera window is open or the camera window reports the recording saved; rejects with the
// reason otherwise (a timeout, or the camera window's own error). The timer and the listener never outlive it.
export async function stopCameraRecording(timeoutMs = CAMERA_SAVE_TIMEOUT_MS): Promise<void> {
  if (!(await cameraWindowOpen())) return;
  const requestId = cameraStopRequestId();
  let answered: (answer: { saved: boolean; error?: string }) => void = () => {};
  const answer = new Promise<{ saved: boolean; error?: string }>((resolve) => {
    answered = resolve;
  });
  const unlisten = await listen("camera-recording-saved", (event) => {
    if (event.payload?.requestId === requestId) answered(event.payload);
  });
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error(`Camera recording did not finish saving within ${timeoutMs}ms`)), timeoutMs);
    });
    const asked = Date.now();
    await emit("camera-stop-recording", { requestId });
    const { saved, error } = await Promise.race([answer, timeout]);
    if (!saved) throw new Error(error || "Camera recording did not produce saved data");
    // How much of the limit the save took: a take that nears it on a busy machine shows here first.
    perfUi("camera-saved", { wait_ms: Date.now() - asked, limit_ms: timeoutMs });
  } finally {
    clearTimeout(timer);
    unlisten();
  }
}
