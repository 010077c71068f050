// The control bar's stop: the recording's stop, then open the editor in the main window and close the control
// window. A failed stop tells the main window and leaves the bar usable.
import { currentWindow, emit, invoke } from "../shell/bridge";
import type { Translate } from "../i18n/lookup";
import { errorText } from "../ui/error_text";
import { stopRecordingFlow } from "../recording/stop_recording_flow";

export interface StopFlowEffects {
  t: Translate;
  alert(message: string): void;
}

// Resolves true once the recording stopped (whatever happened after), false when the stop itself failed.
export function controlBarStop({ t, alert }: StopFlowEffects): Promise<boolean> {
  return stopRecordingFlow({
    t,
    tell: alert,
    failed: async () => {
      await emit("recording-finalization-failed").catch((error) => console.error("Failed to notify recording finalization failure:", error));
    },
    stopped: async () => {
      try {
        await invoke("set_editor_mode");
      } catch (error) {
        console.error("Failed to open recording preview after recording:", error);
        alert(t("feedback.preview", { error: errorText(error) }));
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
    },
  });
}
