// The stop of a recording, from the main window's toolbar or from the control bar: save the camera recording,
// stop the screen recording, close the camera window, then the window's own steps. The user's texts come from
// the string table; what went wrong is told, and the flow goes on as far as it sensibly can.
import { invoke } from "../shell/bridge";
import type { Translate } from "../i18n/lookup";
import { perfUi } from "../startup/perf_ui";
import { errorText } from "../ui/error_text";
import { stopCameraRecording } from "./stop_camera_recording";

export interface StopRecordingEffects {
  t: Translate;
  // Tells the user: a feedback line in the main window, a blocking alert on the control bar.
  tell(message: string): void;
  // The window's own steps once the recording has stopped (after any camera failure was told).
  stopped(): Promise<void>;
  // The window's own steps when the stop itself failed; they run before the failure is told, which on the
  // control bar blocks until the user answers.
  failed(): Promise<void>;
}

// Resolves true once the recording stopped (whatever happened after), false when the stop itself failed.
export async function stopRecordingFlow(effects: StopRecordingEffects): Promise<boolean> {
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
    await effects.failed();
    effects.tell(effects.t("feedback.stop", { error: errorText(error) }));
    return false;
  }

  await invoke("close_camera_window").catch((error) => console.error("Failed to close camera window after recording:", error));
  if (cameraFailure !== null) effects.tell(effects.t("feedback.camera", { error: cameraFailure }));
  await effects.stopped();
  return true;
}
