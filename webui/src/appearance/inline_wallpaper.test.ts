import { describe, expect, it } from "vitest";
import { newExportState, type ExportState } from "../editor/export_state";
import { inlineWallpaper } from "./inline_wallpaper";

const withImage = (url: string, kind: ExportState["background"]["kind"] = "image"): ExportState => {
  const doc = newExportState(5);
  return { ...doc, background: { ...doc.background, kind, imageDataUrl: url } };
};

const answering = (response: () => Response) => (async () => response()) as unknown as typeof fetch;

describe("inlineWallpaper", () => {
  it("puts the picture itself into an image background", async () => {
    const fetcher = answering(() => new Response(new Uint8Array([0xff, 0xd8, 0xff]), { headers: { "content-type": "image/jpeg" } }));
    const doc = await inlineWallpaper(withImage("/assets/a.jpg"), fetcher);
    expect(doc.background.imageDataUrl).toBe("data:image/jpeg;base64,/9j/");
    expect(doc.background.kind).toBe("image");
  });

  it.each([
    ["a data: URL", withImage("data:image/png;base64,AAAA")],
    ["a blurred background", withImage("/assets/a.jpg", "blur")],
  ])("leaves %s as it is", async (_, doc) => {
    const fetcher = (async () => {
      throw new Error("not fetched");
    }) as unknown as typeof fetch;
    expect(await inlineWallpaper(doc, fetcher)).toBe(doc);
  });

  it("tells a JPEG by its first bytes when the answer names no type", async () => {
    const fetcher = answering(() => new Response(new Uint8Array([0xff, 0xd8, 0xff, 0xe0])));
    const doc = await inlineWallpaper(withImage("/assets/a.jpg"), fetcher);
    expect(doc.background.imageDataUrl).toBe("data:image/jpeg;base64,/9j/4A==");
  });

  it("names the HTTP status of a failed load", async () => {
    const fetcher = answering(() => new Response("gone", { status: 404 }));
    await expect(inlineWallpaper(withImage("/assets/missing.jpg"), fetcher)).rejects.toThrow("Failed to load wallpaper for export (404)");
  });

  it("refuses an answer that is not a picture", async () => {
    const fetcher = answering(() => new Response("<html></html>", { headers: { "content-type": "text/html" } }));
    await expect(inlineWallpaper(withImage("/assets/a.jpg"), fetcher)).rejects.toThrow("Wallpaper conversion returned an invalid result");
  });
});
