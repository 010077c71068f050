import { useState, type DragEvent } from "react";
import { useUiStrings } from "../i18n/UiStrings";
import { invoke } from "../shell/bridge";
import { errorText } from "../ui/error_text";
import { errorCode, userErrorText } from "../ui/user_error";
import { fileNameOf } from "./export_file";

export interface ExportDonePanelProps {
  path: string;
  onClose(): void;
}

// The finished file: a tile to drag into another application, copy the file, show it in its folder, copy
// its path. Each action says how it went in the line under the buttons.
export function ExportDonePanel({ path, onClose }: ExportDonePanelProps) {
  const { t } = useUiStrings();
  const [message, setMessage] = useState("");
  // Nothing showed the folder: the message offers the path instead.
  const [offerPath, setOfferPath] = useState(false);
  const [copying, setCopying] = useState(false);
  const say = (text: string, offer = false) => {
    setMessage(text);
    setOfferPath(offer);
  };

  const startDrag = (event: DragEvent<HTMLDivElement>) => {
    // The system's drag of the file replaces the page's own.
    event.preventDefault();
    invoke("drag_export_file", { path }).catch(() => say(t("export.dragError")));
  };
  const copyFile = async () => {
    setCopying(true);
    try {
      await invoke("copy_export_file", { path });
      say(t("export.fileCopied"));
    } catch {
      say(t("export.fileCopyError"));
    } finally {
      setCopying(false);
    }
  };
  // The answer comes once the file manager or the opener has said whether anything shows the folder.
  const reveal = async () => {
    try {
      await invoke("open_folder", { path });
      say("");
    } catch (error) {
      console.warn("Show in folder failed:", errorText(error));
      if (errorCode(error) === "file_missing") say(userErrorText(error, t));
      else say(t("export.revealError"), true);
    }
  };
  const copyPath = async () => {
    try {
      await navigator.clipboard.writeText(path);
      say(t("export.pathCopied"));
    } catch {
      say(t("export.pathCopyError"));
    }
  };

  return (
    <section role="status" aria-label={t("export.complete")} className="flex flex-col gap-3 rounded-xl bg-neutral-900 p-4 text-sm text-neutral-100">
      <header className="flex items-center justify-between">
        <h2 className="font-semibold">{t("export.complete")}</h2>
        <button type="button" aria-label={t("common.close")} onClick={onClose}>
          ×
        </button>
      </header>
      <div draggable onDragStart={startDrag} title={t("export.dragHint")} className="cursor-grab rounded-lg border border-neutral-700 p-3">
        <div className="font-medium">{fileNameOf(path)}</div>
        <div className="text-xs text-neutral-400">{t("export.dragHint")}</div>
      </div>
      <div className="flex flex-wrap gap-2">
        <button type="button" disabled={copying} onClick={() => void copyFile()}>
          {t("export.copyFile")}
        </button>
        <button type="button" data-reveal onClick={() => void reveal()}>
          {t("export.reveal")}
        </button>
        <button type="button" onClick={() => void copyPath()}>
          {t("export.copyPath")}
        </button>
      </div>
      <label className="flex flex-col gap-1">
        <span className="text-xs text-neutral-400">{t("export.filePath")}</span>
        {/* A path longer than the panel ends in an ellipsis; the whole of it is in the tooltip and the copy. */}
        <input readOnly value={path} title={path} className="min-w-0 truncate" onFocus={(event) => event.currentTarget.select()} aria-label={t("export.filePath")} />
      </label>
      {message && (
        <p data-export-message aria-live="polite" className="flex flex-wrap items-center gap-2 text-xs">
          <span>{message}</span>
          {offerPath && (
            <button type="button" data-offered-copy-path className="underline" onClick={() => void copyPath()}>
              {t("export.copyPath")}
            </button>
          )}
        </p>
      )}
    </section>
  );
}
