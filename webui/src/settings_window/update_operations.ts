// The two update operations, shared by the settings window and the main window's check at launch.
import { invoke, isInsideShell, listen } from "../shell/bridge";
import type { UpdateProgress } from "../shell/commands";

export type UpdateAnswer = "ready" | "latest" | "unavailable";

export async function checkForUpdate(onProgress: (progress: UpdateProgress) => void): Promise<UpdateAnswer> {
  if (!isInsideShell()) return "unavailable";
  onProgress({ operationId: 0, phase: "checking", downloadedBytes: 0, totalBytes: null, percent: null, bytesPerSecond: null });
  const result = await invoke("check_for_update");
  return result.available ? "ready" : "latest";
}

// Listens to "update-progress" only while the install runs.
export async function installUpdate(onProgress: (progress: UpdateProgress) => void): Promise<UpdateAnswer> {
  if (!isInsideShell()) return "unavailable";
  const unlisten = await listen("update-progress", (event) => onProgress(event.payload));
  try {
    const result = await invoke("install_available_update");
    return result.status === "latest" ? "latest" : "ready";
  } finally {
    unlisten();
  }
}
