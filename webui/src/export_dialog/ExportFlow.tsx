import { useCallback, useRef, useState } from "react";
import { useUiStrings } from "../i18n/UiStrings";
import type { ExportStudioRenderRequestInput } from "../shell/commands";
import { errorText } from "../ui/error_text";
import { showFeedback } from "../ui/feedback";
import { userErrorText } from "../ui/user_error";
import { ExportDialog, type ExportSettings } from "./ExportDialog";
import { ExportDonePanel } from "./ExportDonePanel";
import { ExportProgressDialog } from "./ExportProgressDialog";
import { exportFileName, exportOutputPath, type ExportFormat } from "./export_file";
import { initialExportProgress, type ExportProgressState } from "./export_progress";
import { runExport, type RunningExport } from "./run_export";

export interface ExportFlowProps {
  settings: ExportSettings;
  onSettingsChange(patch: Partial<ExportSettings>): void;
  // The request for this output path, built from the editor's document at the moment of the export.
  prepareRequest(outputPath: string, format: ExportFormat): Promise<ExportStudioRenderRequestInput>;
  // The editor keeps its keys and flows out of the way while an export runs.
  onExportingChange?(exporting: boolean): void;
  // The folder its owner remembers between exports (null before the first), and where a new choice goes.
  folder?: string | null;
  onFolderChange?(folder: string): void;
  onClose(): void;
}

type Phase = { kind: "dialog" } | { kind: "running"; progress: ExportProgressState } | { kind: "done"; path: string } | { kind: "failed"; error: string };

// The export from the editor: the dialog, then the progress with its cancel, then the finished file or the
// failure with a retry. A cancelled export says so and closes.
export function ExportFlow(props: ExportFlowProps) {
  const { settings, onSettingsChange, prepareRequest, onExportingChange, onClose } = props;
  const { t } = useUiStrings();
  const [phase, setPhase] = useState<Phase>({ kind: "dialog" });
  // The folder is remembered while this flow stays, or by its owner when it passes one.
  const [ownFolder, setOwnFolder] = useState<string | null>(null);
  const folder = props.folder !== undefined ? props.folder : ownFolder;
  const { onFolderChange } = props;
  const setFolder = useCallback(
    (chosen: string) => {
      setOwnFolder(chosen);
      onFolderChange?.(chosen);
    },
    [onFolderChange],
  );
  // The failure in the user's words; its English text goes to the diagnostic log.
  const failed = useCallback(
    (error: unknown) => {
      console.error("Export failed:", errorText(error));
      setPhase({ kind: "failed", error: userErrorText(error, t, "errors.exportFailed") });
    },
    [t],
  );
  const running = useRef<RunningExport | null>(null);
  const cancelledEarly = useRef(false);

  const start = useCallback(
    async (chosen: string) => {
      setFolder(chosen);
      cancelledEarly.current = false;
      setPhase({ kind: "running", progress: initialExportProgress });
      onExportingChange?.(true);
      try {
        const outputPath = exportOutputPath(chosen, exportFileName(new Date(), settings.format));
        const request = await prepareRequest(outputPath, settings.format);
        if (cancelledEarly.current) {
          showFeedback(t("export.cancelled"));
          onClose();
          return;
        }
        const job = runExport(request, (progress) => setPhase({ kind: "running", progress }));
        running.current = job;
        const outcome = await job.outcome;
        if (outcome.kind === "done") setPhase({ kind: "done", path: outcome.path });
        else if (outcome.kind === "failed") failed(outcome.error);
        else {
          showFeedback(t("export.cancelled"));
          onClose();
        }
      } catch (error) {
        failed(error);
      } finally {
        running.current = null;
        onExportingChange?.(false);
      }
    },
    [settings.format, prepareRequest, onExportingChange, onClose, setFolder, failed, t],
  );

  const cancel = () => {
    if (running.current) running.current.cancel();
    else cancelledEarly.current = true;
    setPhase((p) => (p.kind === "running" ? { ...p, progress: { ...p.progress, cancelling: true } } : p));
  };

  if (phase.kind === "dialog") {
    return <ExportDialog settings={settings} folder={folder} onChange={onSettingsChange} onFolderChange={setFolder} onClose={onClose} onExport={(chosen) => void start(chosen)} />;
  }
  if (phase.kind === "running") return <ExportProgressDialog progress={phase.progress} format={settings.format} onCancel={cancel} />;
  if (phase.kind === "done") return <ExportDonePanel path={phase.path} onClose={onClose} />;
  return (
    <div role="alertdialog" aria-label={t("export.failed")} className="flex flex-col gap-3 rounded-xl bg-neutral-900 p-5 text-neutral-100">
      <h2 className="font-semibold">{t("export.failed")}</h2>
      <p className="text-sm" data-testid="export-error">
        {phase.error}
      </p>
      <div className="flex justify-end gap-2">
        <button type="button" onClick={onClose}>
          {t("common.close")}
        </button>
        <button type="button" onClick={() => setPhase({ kind: "dialog" })}>
          {t("export.retry")}
        </button>
      </div>
    </div>
  );
}
