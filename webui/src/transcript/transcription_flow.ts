// The editor's Generate flow: the models are checked first (no ready model opens the model settings and
// stops), then the project is transcribed locally with its progress, the result handed back.
import { invoke, listenWhile } from "../shell/bridge";
import type { TranscriptDocument, TranscriptionModelStatus } from "../shell/commands";
import { errorText } from "../ui/error_text";

export interface TranscriptionFlowSteps {
  projectPath: string;
  // The spoken language sent with the request ("auto" to detect it).
  language: string;
  // The models state as the check found it (also when it is not ready).
  onModelStatus(status: TranscriptionModelStatus): void;
  // The check itself failed: the text to show.
  onCheckFailed(error: unknown): void;
  // Called once the run starts (pause playback, status loading, progress 0, error cleared).
  onStart(): void;
  onProgress(percent: number): void;
}

export type TranscriptionFlowOutcome = { kind: "no-model" } | { kind: "check-failed" } | { kind: "done"; transcript: TranscriptDocument } | { kind: "failed"; error: string };

// A progress payload as the back end sends it, clamped to 0..100 (0 when it is no number).
export function progressPercent(payload: unknown): number {
  const percent = typeof payload === "object" && payload !== null ? (payload as { percent?: unknown }).percent : payload;
  if (typeof percent !== "number" || Number.isNaN(percent)) return 0;
  return Math.min(100, Math.max(0, percent));
}

export async function runTranscriptionFlow(steps: TranscriptionFlowSteps): Promise<TranscriptionFlowOutcome> {
  let status: TranscriptionModelStatus;
  try {
    status = await invoke("get_transcription_model_catalog");
  } catch (error) {
    console.error("Failed to check transcription models:", error);
    steps.onCheckFailed(error);
    return { kind: "check-failed" };
  }
  steps.onModelStatus(status);
  if (!status.ready) {
    await invoke("open_transcription_settings").catch((error) => console.error("Failed to open the model settings:", error));
    return { kind: "no-model" };
  }
  steps.onStart();
  const stop = listenWhile("transcription-progress", (event) => steps.onProgress(progressPercent(event.payload)));
  try {
    const transcript = await invoke("transcribe_project", {
      projectPath: steps.projectPath,
      request: { engineId: "whisper_cpp", language: steps.language },
    });
    steps.onProgress(100);
    return { kind: "done", transcript };
  } catch (error) {
    console.error("Local transcription failed:", error);
    return { kind: "failed", error: errorText(error) };
  } finally {
    stop();
  }
}
