// The editor's transcript tab: the panel over the open project's transcript, its transcription run and the
// document's subtitle style.
import { invoke } from "../shell/bridge";
import type { EditorSession } from "../editor/editor_session";
import { TranscriptPanel } from "./TranscriptPanel";
import { SubtitleStyleCard } from "./SubtitleStyleCard";
import { useSpokenLanguage } from "./spoken_language";

export function TranscriptTab({ session }: { session: EditorSession }) {
  const { modelStatus: models, transcription: run } = session;
  const [language, setLanguage] = useSpokenLanguage();
  const modelName = models?.models.find((m) => m.id === models.selected_model_id)?.name ?? null;
  const manageModels = () => void invoke("open_transcription_settings").catch((error) => console.error("Failed to open the model settings:", error));

  return (
    <TranscriptPanel
      transcript={session.transcript}
      status={run.status}
      progress={run.progress}
      error={run.error ?? session.transcriptError}
      modelReady={models?.ready ?? false}
      modelName={modelName}
      onManageModels={manageModels}
      language={language}
      onLanguage={setLanguage}
      onTranscribe={() => run.generate(language)}
      currentTime={session.currentTime}
      onSeek={session.seek}
      onTranscriptChange={session.setTranscript}
      styleCard={<SubtitleStyleCard style={session.document.subtitles} onChange={(subtitles) => session.change((d) => ({ ...d, subtitles }))} />}
    />
  );
}
