// A picture the page holds by URL turned into a data: URL, so that a preset or an export carries the picture
// itself and not a name of the front end's assets.
import type { ExportState } from "../editor/export_state";

function base64(bytes: Uint8Array): string {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

// The picture's type from its first bytes, for a server that names none (the program's asset scheme).
function sniffedType(bytes: Uint8Array): string | null {
  const starts = (...values: number[]) => values.every((v, i) => bytes[i] === v);
  if (starts(0xff, 0xd8, 0xff)) return "image/jpeg";
  if (starts(0x89, 0x50, 0x4e, 0x47)) return "image/png";
  if (starts(0x47, 0x49, 0x46, 0x38)) return "image/gif";
  if (starts(0x52, 0x49, 0x46, 0x46) && String.fromCharCode(...bytes.subarray(8, 12)) === "WEBP") return "image/webp";
  return null;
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
  const named = type.split(";")[0]!.trim();
  const mime = named.startsWith("image/") ? named : sniffedType(bytes);
  if (!mime || bytes.length === 0) throw new Error("Wallpaper conversion returned an invalid result");
  return `data:${mime};base64,${base64(bytes)}`;
}

// The document with an image background whose URL is not yet a data: URL carrying the picture itself.
export async function inlineWallpaper(document: ExportState, fetcher: typeof fetch = fetch): Promise<ExportState> {
  const bg = document.background;
  if (bg.kind !== "image" || !bg.imageDataUrl || bg.imageDataUrl.startsWith("data:")) return document;
  return { ...document, background: { ...bg, imageDataUrl: await imageDataUrl(bg.imageDataUrl, fetcher) } };
}
