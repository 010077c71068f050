// The software-update row's words: the updater's error in whatever form it arrives, and the status line by
// the run's state, phase and error.
import type { UpdatePhase, UpdateProgress, UpdaterError } from "../shell/commands";
import type { TextKey } from "../i18n/tables/en";

export type UpdateStatus = "idle" | "checking" | "ready" | "latest" | "error" | "unavailable" | "packageManager";

// The updater's answer in a build without an update endpoint: the system's package manager brings updates.
export const NOT_CONFIGURED_CODE = "not_configured";

export function isNotConfigured(error: unknown): boolean {
  return parseUpdaterError(error).code === NOT_CONFIGURED_CODE;
}

const phases: readonly UpdatePhase[] = ["checking", "downloading", "verifying", "installing"];

function asUpdaterError(value: unknown): UpdaterError | null {
  if (typeof value !== "object" || value === null) return null;
  const { phase, code, message } = value as Record<string, unknown>;
  if (typeof phase !== "string" || !phases.includes(phase as UpdatePhase)) return null;
  if (typeof code !== "string" || typeof message !== "string") return null;
  return { phase: phase as UpdatePhase, code, message };
}

// An updater failure as an object or as its JSON text; anything else becomes a check failure with the
// error's own message or text.
export function parseUpdaterError(error: unknown): UpdaterError {
  const direct = asUpdaterError(error);
  if (direct) return direct;
  if (typeof error === "string") {
    try {
      const parsed = asUpdaterError(JSON.parse(error));
      if (parsed) return parsed;
    } catch {
      // not JSON: the text itself is the message
    }
    return { phase: "checking", code: "unknown", message: error };
  }
  const message =
    error instanceof Error
      ? error.message
      : typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string"
        ? (error as { message: string }).message
        : String(error);
  return { phase: "checking", code: "unknown", message };
}

const errorKeys: Record<UpdatePhase, TextKey> = {
  checking: "settings.updateCheckError",
  downloading: "settings.updateDownloadError",
  verifying: "settings.updateVerifyError",
  installing: "settings.updateInstallError",
};

const progressKeys: Record<UpdatePhase, TextKey> = {
  checking: "settings.updateChecking",
  downloading: "settings.updateDownloading",
  verifying: "settings.updateVerifying",
  installing: "settings.updateInstalling",
};

// The key of the status line under the update button.
export function updateStatusKey(status: UpdateStatus, progress: UpdateProgress | null, error: UpdaterError | null): TextKey {
  switch (status) {
    case "checking":
      return progress ? progressKeys[progress.phase] : "settings.updateChecking";
    case "ready":
      return "settings.updateReady";
    case "latest":
      return "settings.updateLatest";
    case "packageManager":
      return "settings.updatePackageManager";
    case "error":
      return error ? errorKeys[error.phase] : "settings.updateError";
    default:
      return "settings.updateAuto";
  }
}
