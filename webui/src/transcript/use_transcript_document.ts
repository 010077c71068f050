// The open project's transcript and the transcription models' status: loaded when the project opens, an edit
// saved a moment after it, a finished transcription adopted. A transcript that failed to load is never saved
// over.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, listenWhile } from "../shell/bridge";
import type { TranscriptDocument, TranscriptionModelStatus } from "../shell/commands";
import { errorText } from "../ui/error_text";

// Long enough that typing in a segment saves once per pause, not once per key.
export const TRANSCRIPT_SAVE_DELAY_MS = 450;

export interface TranscriptDocumentState {
  // Null until one is loaded or made.
  transcript: TranscriptDocument | null;
  // The last load's or save's failure, else null.
  error: string | null;
  modelStatus: TranscriptionModelStatus | null;
  setModelStatus(status: TranscriptionModelStatus): void;
  // A user's edit: shown at once, saved TRANSCRIPT_SAVE_DELAY_MS later.
  edit(document: TranscriptDocument): void;
  // A finished transcription, already stored by the back end; edits of it are saved from now on.
  adopt(document: TranscriptDocument): void;
  // Saves a pending edit at once (the editor's close); never rejects.
  saveNow(): Promise<void>;
}

export function useTranscriptDocument(projectPath: string): TranscriptDocumentState {
  const [transcript, setTranscript] = useState<TranscriptDocument | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [modelStatus, setModelStatus] = useState<TranscriptionModelStatus | null>(null);
  const loaded = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const current = useRef(transcript);
  current.current = transcript;

  useEffect(() => {
    let cancelled = false;
    loaded.current = false;
    setTranscript(null);
    setError(null);
    invoke("load_project_transcript", { projectPath }).then(
      (document) => {
        if (cancelled) return;
        loaded.current = true;
        setTranscript(document);
      },
      (failure) => {
        if (cancelled) return;
        console.error("Failed to load project transcript:", failure);
        setError(errorText(failure));
      },
    );
    invoke("get_transcription_model_catalog").then(
      (status) => !cancelled && setModelStatus(status),
      (failure) => console.error("Failed to load transcription models:", failure),
    );
    const stopModels = listenWhile("transcription-models-changed", (event) => setModelStatus(event.payload));
    return () => {
      cancelled = true;
      stopModels();
      clearTimeout(timer.current);
    };
  }, [projectPath]);

  const save = useCallback((document: TranscriptDocument) => invoke("save_project_transcript", { projectPath, document }), [projectPath]);

  const edit = useCallback(
    (document: TranscriptDocument) => {
      setTranscript(document);
      loaded.current = true;
      clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        save(document).then(
          () => setError(null),
          (failure) => {
            console.error("Failed to save transcript edits:", failure);
            setError(errorText(failure));
          },
        );
      }, TRANSCRIPT_SAVE_DELAY_MS);
    },
    [save],
  );

  const adopt = useCallback((document: TranscriptDocument) => {
    clearTimeout(timer.current);
    loaded.current = true;
    setTranscript(document);
  }, []);

  const saveNow = useCallback(async () => {
    clearTimeout(timer.current);
    const document = current.current;
    if (!loaded.current || !document) return;
    await save(document).then(
      () => undefined,
      (failure) => console.warn("Closing project without saving transcript:", failure),
    );
  }, [save]);

  return { transcript, error, modelStatus, setModelStatus, edit, adopt, saveNow };
}
