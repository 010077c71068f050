// The main window's recording state and how the back end's status moves it.
import type { RecordingStatus } from "../../shell/commands";

export type MainView = "toolbar" | "picker" | "app-picker" | "editor" | "projects";

export interface RecordingState {
  view: MainView;
  isRecording: boolean;
  isPaused: boolean;
  isStopping: boolean;
  recordingSeconds: number;
  recordingPath: string;
}

// One status poll: the pause flag and the timer follow the back end; a recording this window did not know of
// (started elsewhere, or the page was reloaded) is caught up with the toolbar shown. The poll never ends a
// recording: that is the finalisation events' job.
export function applyRecordingStatus(state: RecordingState, status: RecordingStatus): RecordingState {
  const next = { ...state, isPaused: status.is_paused };
  if (status.is_recording) next.recordingSeconds = Math.floor(status.elapsed_ms / 1000);
  if (!state.isStopping && status.is_recording && !state.isRecording) {
    next.isRecording = true;
    next.view = "toolbar";
  }
  if (status.output_dir !== null && status.output_dir !== state.recordingPath) next.recordingPath = status.output_dir;
  return next;
}

// Between polls the timer runs on by itself while recording, not paused and not stopping.
export function tickRecordingTimer(state: RecordingState): RecordingState {
  return state.isRecording && !state.isPaused && !state.isStopping ? { ...state, recordingSeconds: state.recordingSeconds + 1 } : state;
}
