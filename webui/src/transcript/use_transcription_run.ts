// The editor's transcription run: its status, progress and error, kept by the editor so that they survive
// leaving the transcript tab; one run at a time.
import { useCallback, useEffect, useRef, useState } from "react";
import type { TranscriptDocument, TranscriptionModelStatus } from "../shell/commands";
import { runTranscriptionFlow } from "./transcription_flow";
import type { TranscriptionState } from "./TranscriptPanel";

export interface TranscriptionRun {
  status: TranscriptionState;
  progress: number;
  error: string | null;
  // The Generate button: the model check, then the run in the spoken language given (nothing while one runs).
  generate(language: string): void;
}

export interface TranscriptionRunSteps {
  projectPath: string;
  pause(): void;
  onModelStatus(status: TranscriptionModelStatus): void;
  // The check of the models failed: the error to tell the user.
  onCheckFailed(error: unknown): void;
  // The finished transcript, already stored by the back end; edits of it are saved from now on.
  onTranscript(transcript: TranscriptDocument): void;
}

export function useTranscriptionRun(steps: TranscriptionRunSteps): TranscriptionRun {
  const [status, setStatus] = useState<TranscriptionState>("idle");
  const [progress, setProgress] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);
  const latest = useRef(steps);
  latest.current = steps;
  // A run's answers belong to the project it started for.
  const generation = useRef(0);

  useEffect(() => {
    generation.current += 1;
    running.current = false;
    setStatus("idle");
    setProgress(0);
    setError(null);
  }, [steps.projectPath]);

  const generate = useCallback((language: string) => {
    if (running.current) return;
    running.current = true;
    const mine = generation.current;
    const current = () => mine === generation.current;
    const s = latest.current;
    void runTranscriptionFlow({
      projectPath: s.projectPath,
      language,
      onModelStatus: (model) => current() && latest.current.onModelStatus(model),
      onCheckFailed: (failure) => current() && latest.current.onCheckFailed(failure),
      onStart: () => {
        if (!current()) return;
        latest.current.pause();
        setStatus("loading");
        setProgress(0);
        setError(null);
      },
      onProgress: (percent) => current() && setProgress(percent),
    }).then((outcome) => {
      if (!current()) return;
      running.current = false;
      if (outcome.kind === "done") {
        latest.current.onTranscript(outcome.transcript);
        setStatus("ready");
      } else if (outcome.kind === "failed") {
        setStatus("error");
        setError(outcome.error);
      }
    });
  }, []);

  return { status, progress, error, generate };
}
