// A picture the page holds by URL turned into a data: URL, so that a preset or an export carries the picture
// itself and not a name of the front end's assets.
import type { ExportState } from "../editor/export_state";

function base64(bytes: Uint8Array): string {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

export async function imageDataUrl(url: string, fetcher: typeof fetch = fetch): Promise<string> {
  const response = await fetcher(url);
  if (!response.ok) throw new Error(`Failed to load wallpaper for export (${response.status})`);
  let bytes: Uint8Array;
  let type: string;
  try {
    const blob = await response.blob();
    type = blob.type || response.headers.get("content-type") || "";
    bytes = new Uint8Array(await blob.arrayBuffer());
  } catch {
    throw new Error("Failed to read wallpaper data");
  }
  // Anything but a picture (a page served in place of a missing file) would not draw.
  if (!type.startsWith("image/") || bytes.length === 0) throw new Error("Wallpaper conversion returned an invalid result");
  return `data:${type.split(";")[0]};base64,${base64(bytes)}`;
}

// The document with an image background whose URL is not yet a data: URL carrying the picture itself.
export async function inlineWallpaper(document: ExportState, fetcher: typeof fetch = fetch): Promise<ExportState> {
  const bg = document.background;
  if (bg.kind !== "image" || !bg.imageDataUrl || bg.imageDataUrl.startsWith("data:")) return document;
  return { ...document, background: { ...bg, imageDataUrl: await imageDataUrl(bg.imageDataUrl, fetcher) } };
}
