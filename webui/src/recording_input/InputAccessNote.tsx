import { useEffect } from "react";
import { invoke, isInsideShell, listenWhile } from "../shell/bridge";
import { useUiStrings } from "../i18n/UiStrings";
import { showFeedback } from "../ui/feedback";
import type { TextKey } from "../i18n/tables/en";

// Why a take records no clicks or keys, as the recording status names it, and what the user reads about it.
const NOTES: Record<string, TextKey> = {
  input_devices_denied: "recording.inputAccessNeeded",
  input_devices_missing: "recording.inputDevicesMissing",
};

// The main window's page lives as long as the program: once told, the user is not told again this run.
let noted = false;

export function resetInputAccessNoteForTests(): void {
  noted = false;
}

// In the main window: when a take starts that records no clicks or keys (on Wayland, without read access to
// the input devices), one plain note in the window's banner says so and how to fix it, once per run. Renders
// nothing itself.
export function InputAccessNote() {
  const { t } = useUiStrings();
  useEffect(() => {
    if (!isInsideShell()) return;
    return listenWhile("recording-started", () => {
      if (noted) return;
      invoke("get_recording_status").then(
        (status) => {
          const key = status.input_unavailable ? (NOTES[status.input_unavailable] ?? NOTES.input_devices_missing) : null;
          if (!key || noted) return;
          noted = true;
          showFeedback(t(key));
        },
        (error) => console.error("Failed to read why clicks are not recorded:", error),
      );
    });
  }, [t]);
  return null;
}
