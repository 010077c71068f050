// Byte counts as the settings window shows them: whole kilobytes below one mebibyte, else megabytes with
// one decimal, both in 1,024-based units; and the progress line of a download.

const mebibyte = 1_048_576;

export function formatBytes(bytes: number): string {
  if (bytes < mebibyte) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / mebibyte).toFixed(1)} MB`;
}

export interface DownloadFigures {
  percent: number | null;
  downloaded: number;
  total: number | null;
  bytesPerSecond: number | null;
}

// "42% · 1.5 MB / 3.0 MB · 512 KB/s": the rounded percentage, the sizes, the speed when known.
export function downloadProgressLine({ percent, downloaded, total, bytesPerSecond }: DownloadFigures): string {
  let line = `${Math.round(percent ?? 0)}% · ${formatBytes(downloaded)}`;
  if (total !== null && total !== undefined) line += ` / ${formatBytes(total)}`;
  if (bytesPerSecond !== null && bytesPerSecond !== undefined) line += ` · ${formatBytes(bytesPerSecond)}/s`;
  return line;
}

// A bar's width in percent, whatever the figure says.
export function clampedPercent(percent: number | null | undefined): number {
  if (percent === null || percent === undefined || Number.isNaN(percent)) return 0;
  return Math.min(100, Math.max(0, percent));
}
