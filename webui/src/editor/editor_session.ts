// What the editor's side-panel tabs see of the open project and may change.
import type { CameraPathSample, RecordingMetadata, TranscriptDocument, TranscriptionModelStatus } from "../shell/commands";
import type { ExportState } from "./export_state";
import type { ZoomSegment } from "./zoom_segments";
import type { TranscriptionRun } from "../transcript/use_transcription_run";

export type SideTab = "canvas" | "cursor" | "camera" | "transcript" | "export";

export interface EditorSession {
  projectPath: string;
  document: ExportState;
  // A user's change of the document (recorded for undo, autosaved).
  change(update: (doc: ExportState) => ExportState): void;
  // The side panel's Reset: the defaults for the known duration and screen size.
  reset(): void;
  volume: number;
  durationSeconds: number;
  currentTime: number;
  metadata: RecordingMetadata | null;
  // The finished video as the back end named it; null until it answered.
  videoPath: string | null;
  segments: ZoomSegment[];
  cameraPath: CameraPathSample[];
  hasCameraRecording: boolean;
  isFinalizing: boolean;
  pause(): void;
  // Moves the playhead (seconds, kept inside the recording).
  seek(seconds: number): void;
  // The transcript: null until one is loaded or made. Set it to save it 450 ms later (after a good load).
  transcript: TranscriptDocument | null;
  transcriptError: string | null;
  setTranscript(document: TranscriptDocument): void;
  modelStatus: TranscriptionModelStatus | null;
  // The local transcription of the project, its progress and failure.
  transcription: TranscriptionRun;
  // Tells the editor an export is running: its keys and flows stay out of the way meanwhile.
  setExporting(exporting: boolean): void;
  // Opens a tab of the side panel (the Export button and Export Presets use "export").
  showTab(tab: SideTab): void;
}

// What each side-panel tab (and the title bar's Export button) is given: the open editor's session.
export interface SidePanelTabProps {
  session: EditorSession;
}
