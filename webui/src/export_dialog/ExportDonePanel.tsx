import { useState, type DragEvent } from "react";
import { useUiStrings } from "../i18n/UiStrings";
import { invoke } from "../shell/bridge";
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
  const [copying, setCopying] = useState(false);

  const startDrag = (event: DragEvent<HTMLDivElement>) => {
    // The system's drag of the file replaces the page's own.
    event.preventDefault();
    invoke("drag_export_file", { path }).catch(() => setMessage(t("export.dragError")));
  };
  const copyFile = async () => {
    setCopying(true);
    try {
      await invoke("copy_export_file", { path });
      setMessage(t("export.fileCopied"));
    } catch {
      setMessage(t("export.fileCopyError"));
    } finally {
      setCopying(false);
    }
  };
  const reveal = async () => {
    try {
      await invoke("open_folder", { path });
      setMessage("");
    } catch {
      setMessage(t("export.revealError"));
    }
  };
  const copyPath = async () => {
    try {
      await navigator.clipboard.writeText(path);
      setMessage(t("export.pathCopied"));
    } catch {
      setMessage(t("export.pathCopyError"));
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
      <div
        draggable
        onDragStart={startDrag}
        title={t("export.dragHint")}
        className="cursor-grab rounded-lg border border-neutral-700 p-3"
      >
        <div className="font-medium">{fileNameOf(path)}</div>
        <div className="text-xs text-neutral-400">{t("export.dragHint")}</div>
      </div>
      <div className="flex flex-wrap gap-2">
        <button type="button" disabled={copying} onClick={() => void copyFile()}>
          {t("export.copyFile")}
        </button>
        <button type="button" onClick={() => void reveal()}>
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
      {message && <p className="text-xs">{message}</p>}
    </section>
  );
}
