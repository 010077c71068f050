// The local speech models: the catalogue with its selection, one download at a time with its progress line,
// deletion after a confirmation. Every change the back end makes arrives as an event and replaces the state.
import { forwardRef, useEffect, useRef, useState } from "react";
import { invoke, listenWhile } from "../shell/bridge";
import type { ModelDownloadProgress, TranscriptionModelInfo, TranscriptionModelStatus } from "../shell/commands";
import { useUiStrings } from "../i18n/UiStrings";
import { clampedPercent, downloadProgressLine } from "./byte_sizes";

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

const startingProgress = (modelId: string): ModelDownloadProgress => ({
  model_id: modelId,
  downloaded_bytes: 0,
  total_bytes: null,
  percent: 0,
  bytes_per_second: null,
});

export interface TranscriptionModelsPanelProps {
  // The catalogue is on screen for the first time (the panel has its full height from now on).
  onCatalogueShown?(): void;
}

export const TranscriptionModelsPanel = forwardRef<HTMLElement, TranscriptionModelsPanelProps>(function TranscriptionModelsPanel({ onCatalogueShown }, ref) {
  const { t } = useUiStrings();
  const [status, setStatus] = useState<TranscriptionModelStatus | null>(null);
  const [download, setDownload] = useState<ModelDownloadProgress | null>(null);
  const [deleting, setDeleting] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  // A status carries the running download, if any; without one the download display ends.
  const apply = (next: TranscriptionModelStatus) => {
    setStatus(next);
    setDownload(next.active_download);
  };

  useEffect(() => {
    invoke("get_transcription_model_catalog").then(apply, (e) => setError(errorText(e)));
    const undo = [
      listenWhile("transcription-models-changed", (event) => apply(event.payload)),
      listenWhile("transcription-model-download-progress", (event) => setDownload(event.payload)),
      listenWhile("transcription-model-download-error", (event) => {
        setDownload(null);
        setError(event.payload.error);
      }),
    ];
    return () => undo.forEach((u) => u());
  }, []);

  const shown = useRef(false);
  useEffect(() => {
    if (status === null || shown.current) return;
    shown.current = true;
    onCatalogueShown?.();
  }, [status, onCatalogueShown]);

  const busy = download !== null || deleting !== null;

  const select = (model: TranscriptionModelInfo) => {
    if (busy) return;
    invoke("select_transcription_model", { modelId: model.id }).then(apply, (e) => setError(errorText(e)));
  };
  const startDownload = (model: TranscriptionModelInfo) => {
    setError(null);
    setDownload(startingProgress(model.id));
    invoke("download_transcription_model", { modelId: model.id }).then(apply, (e) => {
      setDownload(null);
      setError(errorText(e));
    });
  };
  const remove = (model: TranscriptionModelInfo) => {
    if (!window.confirm(t("settings.modelDeleteConfirm"))) return;
    setError(null);
    setDeleting(model.id);
    invoke("delete_transcription_model", { modelId: model.id })
      .then(apply, (e) => setError(errorText(e)))
      .finally(() => setDeleting(null));
  };

  const description = (model: TranscriptionModelInfo) =>
    model.id === "large-v3-turbo-q5_0" ? t("settings.modelTurboDescription") : model.id === "small" ? t("settings.modelSmallDescription") : model.description;

  return (
    <section ref={ref} data-testid="transcription-models" className="flex flex-col gap-2">
      <header className="flex items-center justify-between">
        <div>
          <h2 className="font-semibold">{t("settings.models")}</h2>
          <p className="text-sm opacity-70">{t("settings.modelsDescription")}</p>
        </div>
        <span data-testid="models-badge" className="text-xs">
          {status?.ready ? t("settings.modelReady") : t("settings.modelRequired")}
        </span>
      </header>
      {(status?.models ?? []).map((model) => {
        const selected = status?.selected_model_id === model.id;
        const progress = download?.model_id === model.id ? download : null;
        return (
          <div key={model.id} role="radio" aria-checked={selected} aria-label={model.name} data-testid={`model-row-${model.id}`} className="rounded border p-2" onClick={() => select(model)}>
            <div className="flex items-center gap-2">
              <span aria-hidden>{selected ? "●" : "○"}</span>
              <span className="font-medium">{model.name}</span>
              {model.recommended && <span className="text-xs">{t("settings.modelRecommended")}</span>}
              {model.downloaded && <span className="text-xs">{t("settings.modelInstalled")}</span>}
            </div>
            <p className="text-sm opacity-70">{`${description(model)} · ${model.size_label}`}</p>
            {progress ? (
              <div data-testid={`model-progress-${model.id}`}>
                <p className="text-xs">
                  {downloadProgressLine({
                    percent: progress.percent,
                    downloaded: progress.downloaded_bytes,
                    total: progress.total_bytes,
                    bytesPerSecond: progress.bytes_per_second,
                  })}
                </p>
                <div className="h-1 rounded bg-neutral-300">
                  <div className="h-1 rounded bg-blue-500" style={{ width: `${clampedPercent(progress.percent)}%` }} />
                </div>
                <p className="text-xs opacity-70">{t("settings.modelBackgroundHint")}</p>
              </div>
            ) : (
              <button
                type="button"
                disabled={busy}
                onClick={(e) => {
                  e.stopPropagation();
                  if (model.downloaded) remove(model);
                  else startDownload(model);
                }}
              >
                {!model.downloaded ? t("settings.modelDownload", { size: model.size_label }) : deleting === model.id ? t("settings.modelDeleting") : t("settings.modelDelete")}
              </button>
            )}
          </div>
        );
      })}
      {error && (
        <p role="alert" data-testid="models-error" className="text-sm text-red-600">
          {error}
        </p>
      )}
      <p className="text-xs opacity-70">{t("settings.modelsLocalOnly")}</p>
    </section>
  );
});
