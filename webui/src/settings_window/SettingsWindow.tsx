// The settings window: language, storage folder and logs, the speech models, the recording shortcuts, usage
// statistics, the front end's preferences and software updates. Preferences go to local storage as the whole
// UiSettings; the rest are back-end settings changed by commands.
import { useCallback, useEffect, useRef, useState } from "react";
import { currentWindow, invoke, listenWhile, openFolderDialog } from "../shell/bridge";
import type { UpdateProgress, UpdaterError } from "../shell/commands";
import { useUiStrings } from "../i18n/UiStrings";
import { LANGUAGES } from "../i18n/languages";
import { uiSettings } from "../settings/ui_settings";
import { useStoredSetting } from "../settings/stored_setting";
import { TranscriptionModelsPanel } from "./TranscriptionModelsPanel";
import { RecordingShortcutsPanel } from "./RecordingShortcutsPanel";
import { NOT_CONFIGURED_CODE, parseUpdaterError, updateStatusKey, type UpdateStatus } from "./update_status";
import { clampedPercent, downloadProgressLine } from "./byte_sizes";
import { installUpdate } from "./update_operations";
import { errorText } from "../ui/error_text";

function Switch({ label, on, disabled, onToggle }: { label: string; on: boolean; disabled?: boolean; onToggle: () => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-label={label}
      aria-checked={on}
      disabled={disabled}
      onClick={onToggle}
      className={`relative h-5 w-9 shrink-0 rounded-full transition-colors disabled:opacity-40 ${on ? "bg-cyan-500" : "bg-neutral-600"}`}
    >
      <span className={`absolute top-0.5 h-4 w-4 rounded-full bg-white transition-all ${on ? "left-[18px]" : "left-0.5"}`} />
    </button>
  );
}

// A preference: pressing the row or its switch toggles it.
function PreferenceRow(props: { title: string; description: string; on: boolean; onToggle: () => void }) {
  return (
    <div className="flex items-center justify-between">
      <div onClick={props.onToggle}>
        <h2>{props.title}</h2>
        <p className="text-xs opacity-70">{props.description}</p>
      </div>
      <Switch label={props.title} on={props.on} onToggle={props.onToggle} />
    </div>
  );
}

export function SettingsWindow({ section }: { section: string | null }) {
  const { t, locale, setLocale } = useUiStrings();
  const settings = useStoredSetting(uiSettings);
  const models = useRef<HTMLElement>(null);

  const [usage, setUsage] = useState<boolean | null>(null);
  const [usageBusy, setUsageBusy] = useState(false);
  const [usageError, setUsageError] = useState(false);
  const [directory, setDirectory] = useState("");
  const [choosing, setChoosing] = useState(false);
  const [storageError, setStorageError] = useState<string | null>(null);
  const [updateStatus, setUpdateStatus] = useState<UpdateStatus>("idle");
  const [updateProgress, setUpdateProgress] = useState<UpdateProgress | null>(null);
  const [updateError, setUpdateError] = useState<UpdaterError | null>(null);

  // A jump asked for before the catalogue arrived is made again once it is shown: only then is the list
  // long enough to bring the models to the top.
  const jumpPending = useRef(false);
  const scrollToModels = useCallback(() => requestAnimationFrame(() => models.current?.scrollIntoView({ behavior: "smooth", block: "start" })), []);
  const askForModels = useCallback(() => {
    jumpPending.current = true;
    scrollToModels();
  }, [scrollToModels]);
  const catalogueShown = useCallback(() => {
    if (jumpPending.current) scrollToModels();
  }, [scrollToModels]);

  // The window's title speaks the interface's language, also after a switch.
  const title = t("settings.title");
  useEffect(() => {
    currentWindow()
      .setTitle(title)
      .catch(() => {});
  }, [title]);

  useEffect(() => {
    invoke("get_client_events_enabled").then(setUsage, () => setUsageError(true));
    invoke("get_recording_directory").then(setDirectory, (e) => setStorageError(errorText(e)));
    if (section === "transcription") askForModels();
    return listenWhile("settings-section-requested", (event) => {
      if (event.payload === "transcription") askForModels();
    });
  }, [section, askForModels]);

  const toggleUsage = () => {
    if (usage === null) return;
    const next = !usage;
    setUsageError(false);
    setUsageBusy(true);
    invoke("set_client_events_enabled", { enabled: next })
      .then(
        () => setUsage(next),
        () => setUsageError(true),
      )
      .finally(() => setUsageBusy(false));
  };

  const chooseFolder = async () => {
    setChoosing(true);
    setStorageError(null);
    try {
      const chosen = await openFolderDialog({ title: t("settings.recordingDirectory") });
      if (chosen) setDirectory(await invoke("set_recording_directory", { directory: chosen }));
    } catch (e) {
      setStorageError(errorText(e));
    } finally {
      setChoosing(false);
    }
  };

  const runUpdate = async () => {
    setUpdateStatus("checking");
    setUpdateProgress(null);
    setUpdateError(null);
    try {
      const answer = await installUpdate(setUpdateProgress);
      setUpdateStatus(answer);
      setUpdateProgress(null);
    } catch (e) {
      const parsed = parseUpdaterError(e);
      if (parsed.code === NOT_CONFIGURED_CODE) {
        setUpdateStatus("packageManager");
        setUpdateProgress(null);
        return;
      }
      console.error("Update installation failed:", parsed);
      setUpdateError(parsed);
      setUpdateStatus("error");
    }
  };

  const close = () => {
    invoke("close_window").catch(() =>
      currentWindow()
        .close()
        .catch(() => window.close()),
    );
  };

  const downloading = updateStatus === "checking" && updateProgress?.phase === "downloading";

  return (
    <main className="studio-shell flex h-full flex-col" data-screen="settings" data-testid="settings-window">
      <header data-shell-drag-region className="flex items-center justify-between p-3">
        <h1 className="font-semibold">⚙ {t("settings.title")}</h1>
        <button type="button" data-settings-close aria-label={t("settings.close")} onClick={close}>
          ×
        </button>
      </header>
      {/* The wider right padding keeps the rows' switches clear of the overlay scrollbar, which takes the
          clicks along the list's right edge. */}
      <div className="flex flex-col gap-6 overflow-y-auto py-4 pl-4 pr-8">
        <section>
          <h2>{t("settings.language")}</h2>
          <p className="text-sm opacity-70">{t("settings.languageDescription")}</p>
          <div role="radiogroup" aria-label={t("settings.language")} className="flex flex-wrap gap-2">
            {LANGUAGES.map((language) => (
              <button key={language.code} type="button" role="radio" aria-checked={locale === language.code} onClick={() => setLocale(language.code)}>
                {language.name}
              </button>
            ))}
          </div>
        </section>

        {navigator.platform.includes("Mac") && (
          <section>
            <h2>{t("settings.hideIcons")}</h2>
            <p className="text-sm opacity-70">{t("settings.hideIconsHint")}</p>
            <Switch label={t("settings.hideIcons")} on={settings.hideDesktopIcons} onToggle={() => uiSettings.set({ ...settings, hideDesktopIcons: !settings.hideDesktopIcons })} />
          </section>
        )}

        <TranscriptionModelsPanel ref={models} onCatalogueShown={catalogueShown} />

        <section>
          <h2>{t("settings.recordingDirectory")}</h2>
          <p data-testid="recording-directory" className="text-sm break-all">
            {directory}
          </p>
          <button type="button" disabled={choosing} onClick={() => void chooseFolder()}>
            {t("settings.chooseDirectory")}
          </button>
          <p className="text-xs opacity-70">{t("settings.recordingDirectoryHint")}</p>
          <button type="button" onClick={() => invoke("open_logs_folder").catch((e) => setStorageError(errorText(e)))}>
            {t("settings.openLogs")}
          </button>
          {storageError && <p role="alert">{storageError}</p>}
        </section>

        <RecordingShortcutsPanel />

        <section>
          <h2>{t("settings.usageReporting")}</h2>
          <p className="text-xs opacity-70">{t("settings.usageReportingHint")}</p>
          <Switch label={t("settings.usageReporting")} on={usage === true} disabled={usage === null || usageBusy} onToggle={toggleUsage} />
          {usageError && (
            <p role="alert" data-testid="usage-error">
              {t("settings.usageReportingError")}
            </p>
          )}
        </section>

        <section>
          <PreferenceRow
            title={t("settings.autoZoom")}
            description={settings.autoZoom ? t("settings.autoZoomOn") : t("settings.autoZoomOff")}
            on={settings.autoZoom}
            onToggle={() => uiSettings.set({ ...settings, autoZoom: !settings.autoZoom })}
          />
          <PreferenceRow
            title={t("settings.cursor")}
            description={settings.showCursor ? t("settings.cursorOn") : t("settings.cursorOff")}
            on={settings.showCursor}
            onToggle={() => uiSettings.set({ ...settings, showCursor: !settings.showCursor })}
          />
        </section>

        <section>
          <h2>{t("settings.updates")}</h2>
          <button type="button" disabled={updateStatus === "checking"} onClick={() => void runUpdate()}>
            {updateStatus === "checking" ? t("settings.checking") : t("settings.updateAction")}
          </button>
          <p data-testid="update-status">{t(updateStatusKey(updateStatus, updateProgress, updateError))}</p>
          {downloading && updateProgress && (
            <div>
              <div role="progressbar" aria-label={t("settings.updateDownloading")} aria-valuenow={Math.round(clampedPercent(updateProgress.percent))} className="h-1 rounded bg-neutral-300">
                <div className="h-1 rounded bg-blue-500" style={{ width: `${clampedPercent(updateProgress.percent)}%` }} />
              </div>
              <p className="text-xs">
                {downloadProgressLine({
                  percent: updateProgress.percent,
                  downloaded: updateProgress.downloadedBytes,
                  total: updateProgress.totalBytes,
                  bytesPerSecond: updateProgress.bytesPerSecond,
                })}
              </p>
            </div>
          )}
        </section>
      </div>
    </main>
  );
}
