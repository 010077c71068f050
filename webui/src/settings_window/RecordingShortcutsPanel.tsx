// The keyboard shortcuts that pause/resume and stop a recording from any application. "Change" takes the next
// key combination pressed in this window (Escape keeps the old one); the back end checks and saves it, and
// its refusal (no Ctrl, Alt or Super; the same keys for both) is shown under the rows.
import { useEffect, useState } from "react";
import { invoke } from "../shell/bridge";
import type { RecordingShortcuts } from "../shell/commands";
import { useUiStrings } from "../i18n/UiStrings";
import { shortcutFromKeyEvent } from "./shortcut_keys";

type Action = keyof RecordingShortcuts;

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function RecordingShortcutsPanel() {
  const { t } = useUiStrings();
  const [shortcuts, setShortcuts] = useState<RecordingShortcuts | null>(null);
  const [editing, setEditing] = useState<Action | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    invoke("get_recording_shortcuts").then(setShortcuts, (e) => setError(errorText(e)));
  }, []);

  useEffect(() => {
    if (editing === null || shortcuts === null) return;
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      if (event.code === "Escape") {
        setEditing(null);
        return;
      }
      const text = shortcutFromKeyEvent(event);
      if (text === null) return; // modifiers only so far
      const next = { ...shortcuts, [editing]: text };
      setEditing(null);
      setError(null);
      invoke("set_recording_shortcuts", { pauseResume: next.pause_resume, stop: next.stop }).then(setShortcuts, (e) => setError(errorText(e)));
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [editing, shortcuts]);

  const row = (action: Action, title: string) => (
    <div className="flex items-center justify-between">
      <h3>{title}</h3>
      <kbd data-testid={`shortcut-${action}`}>{editing === action ? t("settings.shortcutPress") : (shortcuts?.[action] ?? "")}</kbd>
      <button type="button" disabled={shortcuts === null} onClick={() => setEditing(editing === action ? null : action)}>
        {t("settings.shortcutChange")}
      </button>
    </div>
  );

  return (
    <section>
      <h2>{t("settings.recordingShortcuts")}</h2>
      <p className="text-xs opacity-70">{t("settings.recordingShortcutsHint")}</p>
      {row("pause_resume", t("settings.shortcutPauseResume"))}
      {row("stop", t("settings.shortcutStop"))}
      {error && (
        <p role="alert" data-testid="shortcut-error">
          {error}
        </p>
      )}
    </section>
  );
}
