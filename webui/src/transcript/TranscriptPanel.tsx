// The editor's transcript tab: the selected speech model, the button that starts a local transcription with
// its progress, the error box and the segments for reading and correcting. The editor runs the flows (model
// check, transcription, saving 450 ms after the last edit); the panel only shows and reports.
import type { TranscriptDocument } from "../shell/commands";
import { useUiStrings } from "../i18n/UiStrings";
import { activeSegmentAt, segmentClock, withSegmentText } from "./transcript_rules";
import { AUTO_DETECT, SPOKEN_LANGUAGES } from "./spoken_language";

export type TranscriptionState = "idle" | "loading" | "ready" | "error";

export interface TranscriptPanelProps {
  transcript: TranscriptDocument | null;
  status: TranscriptionState;
  progress: number;
  error: string | null;
  modelReady: boolean;
  modelName: string | null;
  onManageModels(): void;
  // The spoken language the next run sends ("auto" to detect it), and the user's pick of another.
  language: string;
  onLanguage(code: string): void;
  onTranscribe(): void;
  currentTime: number;
  onSeek(seconds: number): void;
  onTranscriptChange(document: TranscriptDocument): void;
  // The subtitle style card, which the editor's style section provides.
  styleCard?: React.ReactNode;
}

export function TranscriptPanel(props: TranscriptPanelProps) {
  const { t } = useUiStrings();
  const { transcript, status, progress, error, modelReady, modelName } = props;
  const transcribing = status === "loading";
  const active = activeSegmentAt(transcript, props.currentTime);

  const mainLabel = transcribing
    ? `${t("transcription.generating")} ${Math.round(Math.min(100, Math.max(0, progress)))}%`
    : !modelReady
      ? t("transcription.chooseModel")
      : transcript
        ? t("transcription.regenerate")
        : t("transcription.generate");

  return (
    <div className="flex flex-col gap-3 p-4" data-testid="transcript-panel">
      <div>
        <h2 className="font-semibold">{t("transcription.title")}</h2>
        <p className="text-sm opacity-70">{t("transcription.description")}</p>
      </div>
      <div className="flex items-center justify-between gap-2">
        <div>
          <p className="text-xs opacity-70">{t("transcription.model")}</p>
          <p data-testid="transcript-model" className="text-sm">
            {modelReady && modelName ? modelName : t("transcription.missingModel")}
          </p>
        </div>
        <button type="button" disabled={transcribing} onClick={props.onManageModels}>
          {modelReady ? t("transcription.changeModel") : t("transcription.chooseModel")}
        </button>
      </div>
      <label className="flex items-center justify-between gap-2 text-sm">
        <span className="text-xs opacity-70">{t("transcription.language")}</span>
        <select data-testid="transcript-language" aria-label={t("transcription.language")} value={props.language} disabled={transcribing} onChange={(e) => props.onLanguage(e.target.value)}>
          <option value={AUTO_DETECT}>{t("transcription.languageAuto")}</option>
          {SPOKEN_LANGUAGES.map((language) => (
            <option key={language.code} value={language.code}>
              {language.name}
            </option>
          ))}
        </select>
      </label>
      <button type="button" data-testid="transcribe-button" disabled={transcribing} onClick={props.onTranscribe}>
        {transcribing && <span aria-hidden className="mr-1 inline-block h-3 w-3 animate-spin rounded-full border-2 border-current border-t-transparent" />}
        {mainLabel}
      </button>
      <p className="text-xs opacity-70">{t("transcription.localOnly")}</p>
      {error && (
        <div role="alert" className="rounded border border-red-500 p-2 text-sm">
          <p className="font-semibold">{t("transcription.failed")}</p>
          <p data-testid="transcript-error">{error}</p>
        </div>
      )}
      {transcript ? (
        <>
          {props.styleCard}
          <p className="text-xs opacity-70">
            {t("transcription.segmentCount", { count: transcript.segments.length })} · {t("subtitles.editHint")}
          </p>
          <ol className="flex flex-col gap-2">
            {transcript.segments.map((segment) => {
              const time = segmentClock(segment.start_ms);
              const seek = () => props.onSeek(segment.start_ms / 1000);
              return (
                <li key={segment.id} data-active={active?.id === segment.id} data-testid={`segment-${segment.id}`}>
                  <button type="button" className="text-xs tabular-nums" onClick={seek}>
                    {time}
                  </button>
                  <textarea
                    rows={2}
                    aria-label={t("subtitles.segmentText", { time })}
                    value={segment.text}
                    onFocus={seek}
                    onChange={(e) => props.onTranscriptChange(withSegmentText(transcript, segment.id, e.target.value))}
                  />
                </li>
              );
            })}
          </ol>
        </>
      ) : (
        !transcribing && !error && <p className="text-sm opacity-70">{t("transcription.noTranscript")}</p>
      )}
    </div>
  );
}
