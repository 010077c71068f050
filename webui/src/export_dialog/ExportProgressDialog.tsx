import { useUiStrings } from "../i18n/UiStrings";
import { stageTextKey, type ExportProgressState } from "./export_progress";
import type { ExportFormat } from "./export_file";

export interface ExportProgressDialogProps {
  progress: ExportProgressState;
  format: ExportFormat;
  onCancel(): void;
}

// The running export: its stage, a bar, the frame counter and the cancel button.
export function ExportProgressDialog({ progress, format, onCancel }: ExportProgressDialogProps) {
  const { t } = useUiStrings();
  const percent = Math.round(progress.percent);
  const frames = progress.totalFrames !== null && progress.totalFrames > 0 ? `${progress.currentFrame ?? 0} / ${progress.totalFrames}` : "";
  const title = format === "gif" ? t("export.exportingGif") : t("preview.exporting");
  return (
    <div role="dialog" aria-modal="true" aria-label={title} className="flex flex-col gap-3 rounded-xl bg-neutral-900 p-5 text-neutral-100">
      <h2 className="font-semibold">{title}</h2>
      <p data-testid="export-stage">{t(stageTextKey(progress, format))}</p>
      <div role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent} className="h-2 rounded bg-neutral-700">
        <div className="h-2 rounded bg-blue-500" style={{ width: `${percent}%` }} />
      </div>
      <p className="text-xs text-neutral-400" data-testid="export-frames">
        {percent}%{frames && ` · ${frames}`}
      </p>
      <button type="button" data-export-cancel disabled={progress.cancelling} onClick={onCancel}>
        {t("export.cancel")}
      </button>
    </div>
  );
}
