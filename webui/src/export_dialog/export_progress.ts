// What the progress dialog shows, followed from the export's events: the stage ("export-stage") and the
// percent and frame counter ("export-progress", whose payload may also be a bare number taken as percent).
import type { ExportFormat } from "./export_file";

export type ExportStage = "preparing" | "rendering" | "encoding" | "saving";

export interface ExportProgressState {
  stage: ExportStage;
  percent: number;
  currentFrame: number | null;
  totalFrames: number | null;
  cancelling: boolean;
}

export const initialExportProgress: ExportProgressState = {
  stage: "preparing",
  percent: 0,
  currentFrame: null,
  totalFrames: null,
  cancelling: false,
};

const STAGES: readonly string[] = ["rendering", "encoding", "saving"];

export function withStage(state: ExportProgressState, payload: unknown): ExportProgressState {
  return typeof payload === "string" && STAGES.includes(payload) ? { ...state, stage: payload as ExportStage } : state;
}

function finite(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

export function withProgress(state: ExportProgressState, payload: unknown): ExportProgressState {
  const bare = finite(payload);
  if (bare !== null) return { ...state, percent: Math.min(100, Math.max(0, bare)) };
  if (typeof payload !== "object" || payload === null) return state;
  const fields = payload as Record<string, unknown>;
  const percent = finite(fields.percent);
  return {
    ...state,
    percent: percent === null ? state.percent : Math.min(100, Math.max(0, percent)),
    currentFrame: finite(fields.currentFrame) ?? state.currentFrame,
    totalFrames: finite(fields.totalFrames) ?? state.totalFrames,
  };
}

export function withStarted(state: ExportProgressState, payload: unknown): ExportProgressState {
  if (typeof payload !== "object" || payload === null) return state;
  const total = finite((payload as Record<string, unknown>).totalFrames);
  return total === null ? state : { ...state, totalFrames: total, currentFrame: 0 };
}

// The text key of the stage line; a GIF has no sound to mix.
export function stageTextKey(state: ExportProgressState, format: ExportFormat = "mp4"): string {
  if (state.cancelling) return "export.cancelling";
  if (state.stage === "rendering" && format === "gif") return "export.renderingGif";
  return `export.${state.stage}`;
}
