// A failure as the user reads it, in the user's language: a command's error that carries a stable code is
// said by that code's text; one without a known code by the text its situation gives, or else its own text.
// The error's English text is for the diagnostic log (the callers log it).
import type { Translate } from "../i18n/lookup";
import type { TextKey } from "../i18n/tables/en";
import { errorText } from "./error_text";

// The codes of the program's src/common/error_codes.h and the text each one is said with.
const CODE_TEXTS: Record<string, TextKey> = {
  folder_missing: "errors.folderMissing",
  file_missing: "errors.fileMissing",
  file_damaged: "errors.fileDamaged",
  output_in_recordings: "errors.outputInRecordings",
  output_in_the_way: "errors.outputInTheWay",
  output_path_invalid: "errors.outputPathInvalid",
  output_folder_unusable: "errors.outputFolderUnusable",
  export_failed: "errors.exportFailed",
  opener_failed: "errors.openerFailed",
};

// The stable code of a command's failure ({code, message}), or null for a failure without one.
export function errorCode(error: unknown): string | null {
  if (error === null || typeof error !== "object") return null;
  const { code } = error as { code?: unknown };
  return typeof code === "string" && code !== "" ? code : null;
}

export function userErrorText(error: unknown, t: Translate, fallback?: TextKey): string {
  const code = errorCode(error);
  const key = code === null ? undefined : CODE_TEXTS[code];
  if (key) return t(key);
  return fallback ? t(fallback) : errorText(error);
}
