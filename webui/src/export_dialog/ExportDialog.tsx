import { useEffect, useState } from "react";
import { useUiStrings } from "../i18n/UiStrings";
import { openFolderDialog, videosDir } from "../shell/bridge";
import { errorText } from "../ui/error_text";
import { useEscape } from "../ui/use_escape";
import { userErrorText } from "../ui/user_error";
import type { ExportFormat } from "./export_file";

export type ExportResolution = "source" | "480p" | "720p" | "1080p" | "4k";
export type ExportQuality = "standard" | "high" | "best";

// The parts of the editor's document this dialog sets.
export interface ExportSettings {
  resolution: ExportResolution;
  format: ExportFormat;
  fps: number;
  quality: ExportQuality;
}

export interface ExportDialogProps {
  settings: ExportSettings;
  // The folder the editor remembers while it stays open; null before the first export.
  folder: string | null;
  onChange(patch: Partial<ExportSettings>): void;
  onFolderChange(folder: string): void;
  onClose(): void;
  onExport(folder: string): void;
}

const RESOLUTIONS: ExportResolution[] = ["480p", "720p", "1080p", "4k"];
const QUALITIES: ExportQuality[] = ["standard", "high", "best"];

function Choice({ selected, onClick, children }: { selected: boolean; onClick(): void; children: string }) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      data-choice={children}
      onClick={onClick}
      className={`rounded-md px-3 py-1 ${selected ? "bg-blue-600 text-white" : "bg-neutral-800 text-neutral-200"}`}
    >
      {children}
    </button>
  );
}

// Resolution, format, frame rate and quality, and the folder the file goes to; Export hands the folder on.
export function ExportDialog({ settings, folder, onChange, onFolderChange, onClose, onExport }: ExportDialogProps) {
  const { t } = useUiStrings();
  const [lookingUp, setLookingUp] = useState(folder === null);
  const [folderError, setFolderError] = useState("");
  const [choosing, setChoosing] = useState(false);

  // Without a folder yet, the videos folder is offered.
  useEffect(() => {
    if (folder !== null) return;
    let live = true;
    videosDir()
      .then(
        (videos) => live && onFolderChange(videos),
        (error) => {
          console.error("The videos folder could not be found:", errorText(error));
          if (live) setFolderError(userErrorText(error, t, "errors.outputFolderUnusable"));
        },
      )
      .finally(() => live && setLookingUp(false));
    return () => {
      live = false;
    };
  }, [folder, onFolderChange, t]);

  useEscape(onClose);

  const choose = async () => {
    setChoosing(true);
    setFolderError("");
    try {
      const picked = await openFolderDialog({ defaultPath: folder ?? undefined, title: t("export.folder") });
      if (picked) onFolderChange(picked);
    } catch (error) {
      console.error("The folder dialog failed:", errorText(error));
      setFolderError(userErrorText(error, t, "errors.folderDialogFailed"));
    } finally {
      setChoosing(false);
    }
  };

  const noResolution = settings.resolution === "source";
  const canExport = !noResolution && !!folder && !choosing;
  return (
    <div role="dialog" aria-modal="true" aria-label={t("preview.export")} className="flex w-[28rem] flex-col gap-4 rounded-xl bg-neutral-900 p-5 text-sm text-neutral-100">
      <header className="flex items-center justify-between">
        <h2 className="text-base font-semibold">{t("preview.export")}</h2>
        <button type="button" aria-label={t("common.close")} onClick={onClose}>
          ✕
        </button>
      </header>
      <fieldset className="flex flex-col gap-2">
        <legend>{t("exportDialog.resolution")}</legend>
        <div className="flex gap-2">
          {RESOLUTIONS.map((r) => (
            <Choice key={r} selected={settings.resolution === r} onClick={() => onChange({ resolution: r })}>
              {r.toUpperCase()}
            </Choice>
          ))}
        </div>
      </fieldset>
      <fieldset className="flex flex-col gap-2">
        <legend>{t("export.settings")}</legend>
        <p className="text-xs text-neutral-400">{t("export.settingsHint")}</p>
        <div className="flex items-center gap-2">
          <span>{t("export.format")}</span>
          <Choice selected={settings.format === "mp4"} onClick={() => onChange({ format: "mp4" })}>
            MP4
          </Choice>
          <Choice selected={settings.format === "gif"} onClick={() => onChange({ format: "gif" })}>
            GIF
          </Choice>
        </div>
        {settings.format === "gif" ? (
          <p className="text-xs text-neutral-400">{t("export.gifHint")}</p>
        ) : (
          <>
            <div className="flex items-center gap-2">
              <span>{t("export.fps")}</span>
              {[30, 60].map((fps) => (
                <Choice key={fps} selected={settings.fps === fps} onClick={() => onChange({ fps })}>
                  {`${fps} FPS`}
                </Choice>
              ))}
            </div>
            <div className="flex items-center gap-2">
              <span>{t("export.quality")}</span>
              {QUALITIES.map((q) => (
                <Choice key={q} selected={settings.quality === q} onClick={() => onChange({ quality: q })}>
                  {t(`export.${q}`)}
                </Choice>
              ))}
            </div>
          </>
        )}
        <p className="text-xs text-neutral-400">{settings.format === "gif" ? t("export.gifType") : "MP4 · H.264 / AAC"}</p>
      </fieldset>
      {/* Not a label around the button: a press on a label's text goes to its first field, not the button. */}
      <div className="flex flex-col gap-1">
        <span>{t("export.destination")}</span>
        <div className="flex gap-2">
          <input readOnly className="flex-1" aria-label={t("export.destination")} value={lookingUp && !folder ? t("common.initializing") : (folder ?? "")} />
          {/* The system's folder dialog can take a moment to appear the first time: the button says at once
              that the press was taken. */}
          <button type="button" data-choose-folder disabled={choosing} aria-busy={choosing} onClick={() => void choose()}>
            {choosing ? t("export.openingFolder") : t("export.chooseFolder")}
          </button>
        </div>
        {folderError && (
          <span role="alert" className="text-xs text-red-400">
            {folderError}
          </span>
        )}
      </div>
      <footer className="flex justify-end gap-2">
        <button type="button" onClick={onClose}>
          {t("common.close")}
        </button>
        <button type="button" data-export-start disabled={!canExport} onClick={() => folder && onExport(folder)}>
          {noResolution ? t("exportDialog.chooseResolution") : t("preview.export")}
        </button>
      </footer>
    </div>
  );
}
