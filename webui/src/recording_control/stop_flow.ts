// The control bar's stop: save the camera recording, stop the screen recording, open the editor, close the
// control window. A failed stop tells the main window and leaves the bar usable; later failures are reported
// and the flow goes on as far as it sensibly can.
import { currentWindow, emit, invoke } from "../shell/bridge";
import { stopCameraRecording } from "../recording/stop_camera_recording";
import { perfUi } from "../startup/perf_ui";
import { errorText } from "../ui/error_text";

export interface StopFlowEffects {
  alert(message: string): void;
}

// Resolves true once the recording stopped (whatever happened after), false when the stop itself failed.
export async function controlBarStop(effects: StopFlowEffects): Promise<boolean> {
  perfUi("stop-clicked", {});
  let cameraFailure: string | null = null;
  try {
    await stopCameraRecording();
  } catch (error) {
    cameraFailure = errorText(error);
    console.error("Camera recording could not be saved:", error);
  }

  try {
    await invoke("stop_recording");
    perfUi("stop-command-completed", {});
  } catch (error) {
    console.error("Failed to stop recording:", error);
    await emit("recording-finalization-failed").catch((emitError) =>
      console.error("Failed to notify recording finalization failure:", emitError),
    );
    effects.alert(`Failed to stop recording: ${errorText(error)}`);
    return false;
  }

  await invoke("close_camera_window").catch((error) =>
    console.error("Failed to close camera window after recording:", error),
  );
  if (cameraFailure !== null) {
    effects.alert(`The screen recording was saved, but the camera recording failed: ${cameraFailure}`);
  }

  try {
    await invoke("set_editor_mode");
  } catch (error) {
    console.error("Failed to open recording preview after recording:", error);
    effects.alert(`The recording was saved, but the preview could not be opened: ${errorText(error)}`);
    // The recording has stopped: an always-on-top bar without a way to close it must not stay behind.
  }

  try {
    await invoke("close_recording_control_window");
  } catch (error) {
    console.error("Failed to close recording control window after recording:", error);
    await currentWindow()
      .close()
      .catch((closeError) => console.error("Failed to close recording control window with window fallback:", closeError));
  }
  return true;
}
