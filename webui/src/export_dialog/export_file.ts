// The exported file's name and place: "vireo_recording_" and the UTC time (":" and "." as "-", first 23
// characters), in the folder the user chose, with the separator that folder already uses.
export type ExportFormat = "mp4" | "gif";

export function exportFileName(now: Date, format: ExportFormat): string {
  const stamp = now.toISOString().replace(/[:.]/g, "-").slice(0, 23);
  return `vireo_recording_${stamp}.${format}`;
}

export function exportOutputPath(folder: string, fileName: string): string {
  const separator = folder.includes("\\") && !folder.includes("/") ? "\\" : "/";
  const trimmed = folder.replace(/[\\/]+$/, "");
  return `${trimmed}${separator}${fileName}`;
}

// The last part of a path after "/" or "\".
export function fileNameOf(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}
