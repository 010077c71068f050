// The main window's start of a recording (from a picker's choice): wait for the camera when it is on, create
// the project folder, play the start cue, build the RecordingConfig and start; on any failure clean up what it
// made (the control window, the new project folder) and tell the user.
import { invoke } from "../../shell/bridge";
import type { DisplayInfo, RecordingConfigInput, WindowInfo } from "../../shell/commands";
import type { OverlaySource } from "../../startup/page_query";
import { relayedLinesDelivered } from "../../startup/console_relay";
import { perfUi } from "../../startup/perf_ui";
import type { UiSettings } from "../../settings/ui_settings";
import { errorText } from "../../ui/error_text";

export const RECORDING_FRAME_RATE = 30;
export const CAMERA_WAIT_MS = 8000;
export const CAMERA_POLL_MS = 50;

export interface AreaChoice {
  display_id: number;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface StartChoice {
  display?: DisplayInfo;
  window?: WindowInfo;
  area?: AreaChoice;
}

export interface StartState {
  sourceType: OverlaySource;
  displays: readonly DisplayInfo[];
  selectedDisplay: DisplayInfo | null;
  selectedWindow: WindowInfo | null;
  micEnabled: boolean;
  audioEnabled: boolean;
  uiSettings: UiSettings;
  cameraEnabled: boolean;
  // Read again at every poll of the camera wait.
  camera(): { ready: boolean; error: string | null };
}

export interface StartEffects {
  playStartCue(): Promise<void>;
  closePrimedAudio(): void;
  showFeedback(text: string): void;
  // `feedback.start` with the error.
  startFailedText(error: string): string;
}

export function recordingConfig(
  outputDir: string,
  display: DisplayInfo | null,
  window: WindowInfo | null,
  area: AreaChoice | null,
  state: Pick<StartState, "uiSettings" | "micEnabled" | "audioEnabled">,
): RecordingConfigInput {
  const config: RecordingConfigInput = {
    output_dir: outputDir,
    frame_rate: RECORDING_FRAME_RATE,
    show_cursor: state.uiSettings.showCursor,
    hide_desktop_icons: state.uiSettings.hideDesktopIcons,
    mic_enabled: state.micEnabled,
    audio_enabled: state.audioEnabled,
  };
  if (area) config.target = { type: "area", ...area };
  else if (window) config.target = { type: "window", window_id: window.id };
  else if (display) config.target = { type: "display", display_id: display.id };
  if (display) config.display_id = display.id;
  return config;
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

async function waitForCamera(state: StartState): Promise<void> {
  const deadline = Date.now() + CAMERA_WAIT_MS;
  for (;;) {
    const { ready, error } = state.camera();
    if (error) throw new Error(`Camera is not ready: ${error}`);
    if (ready) return;
    if (Date.now() >= deadline) throw new Error("Camera is not ready. Check camera permission and try again.");
    await sleep(CAMERA_POLL_MS);
  }
}

function chosenDisplay(state: StartState, choice: StartChoice): DisplayInfo | null {
  if (choice.display) return choice.display;
  if (choice.area) {
    const listed = state.displays.find((d) => d.id === choice.area!.display_id);
    if (listed) return listed;
  }
  return state.selectedDisplay ?? state.displays[0] ?? null;
}

// Resolves true when the start was accepted (the recording itself begins with `recording-started`), false when
// it failed and was cleaned up.
export async function startRecordingFlow(state: StartState, choice: StartChoice, effects: StartEffects): Promise<boolean> {
  const startedAt = Date.now();
  perfUi("start-clicked", { source: state.sourceType });
  let newProject: string | null = null;
  try {
    if (state.cameraEnabled) await waitForCamera(state);
    const display = chosenDisplay(state, choice);
    const window = choice.window ?? (state.sourceType === "window" ? state.selectedWindow : null);

    console.log("[Recording] start requested; preparing persistent project");
    const project = await invoke("create_recording_project");
    newProject = project.path;
    perfUi("project-ready", { elapsed_ms: Date.now() - startedAt, path: project.path });

    await effects.playStartCue();
    perfUi("start-cue-completed", {});

    const config = recordingConfig(project.path, display, window, choice.area ?? null, state);
    console.log("[Recording] invoking native start_recording", {
      outputDir: config.output_dir,
      audioEnabled: config.audio_enabled,
      frameRate: config.frame_rate,
      target: config.target?.type ?? null,
    });
    // The start closes the overlay that may be running this flow: its lines so far reach the log first.
    await relayedLinesDelivered();
    await invoke("start_recording", { config });
    newProject = null;
    console.log("[Recording] native start_recording accepted");
    return true;
  } catch (error) {
    effects.closePrimedAudio();
    await invoke("close_recording_control_window").catch(() => null);
    if (newProject !== null) {
      await invoke("delete_recording", { path: newProject }).catch((cleanup) => console.error("Failed to clean up recording project:", cleanup));
    }
    console.error("Failed to start recording:", error);
    effects.showFeedback(effects.startFailedText(errorText(error)));
    return false;
  }
}
