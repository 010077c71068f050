import { afterEach, describe, expect, it } from "vitest";
import { installFakeBridge, removeFakeBridge } from "../test_support/fake_bridge";
import type { ExportStudioRenderRequestInput } from "../shell/commands";
import { exportFileName, exportOutputPath, fileNameOf } from "./export_file";
import { initialExportProgress, stageTextKey, withProgress, withStage, withStarted } from "./export_progress";
import { runExport } from "./run_export";

afterEach(removeFakeBridge);

describe("the exported file's name", () => {
  it("is the UTC time with ':' and '.' as '-', cut to 23 characters, in the chosen folder", () => {
    const now = new Date(Date.UTC(2026, 11, 16, 9, 5, 7, 123));
    expect(exportFileName(now, "mp4")).toBe("vireo_recording_2026-12-16T09-05-07-123.mp4");
    expect(exportFileName(now, "gif")).toMatch(/^vireo_recording_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}\.gif$/);
    const cases: [string, string][] = [
      ["/home/u/Desktop", "/home/u/Desktop/a.mp4"],
      ["/home/u/Desktop/", "/home/u/Desktop/a.mp4"],
      ["C:\\Users\\u\\Desktop", "C:\\Users\\u\\Desktop\\a.mp4"],
    ];
    for (const [folder, path] of cases) expect(exportOutputPath(folder, "a.mp4")).toBe(path);
    expect(fileNameOf("C:\\x\\clip.gif")).toBe("clip.gif");
    expect(fileNameOf("/x/y/clip.mp4")).toBe("clip.mp4");
  });
});

describe("export progress", () => {
  it("follows stages, payload objects and bare numbers", () => {
    let s = withStarted(initialExportProgress, { outputPath: "/o.mp4", width: 1, height: 1, totalFrames: 300 });
    expect(s.totalFrames).toBe(300);
    expect(stageTextKey(s)).toBe("export.preparing");
    s = withStage(s, "rendering");
    expect(stageTextKey(s)).toBe("export.rendering");
    s = withStage(s, "no such stage");
    expect(s.stage).toBe("rendering");
    s = withProgress(s, { percent: 42.5, currentFrame: 128, totalFrames: 300 });
    expect([s.percent, s.currentFrame]).toEqual([42.5, 128]);
    s = withProgress(s, 77);
    expect([s.percent, s.currentFrame]).toEqual([77, 128]);
    s = withProgress(s, 250);
    expect(s.percent).toBe(100);
    expect(stageTextKey({ ...s, cancelling: true })).toBe("export.cancelling");
  });

  it.each([
    ["mp4", "rendering", "export.rendering"],
    ["gif", "rendering", "export.renderingGif"],
    ["gif", "encoding", "export.encoding"],
    ["gif", "saving", "export.saving"],
  ] as const)("a %s export's %s stage reads %s: a GIF mixes no sound", (format, stage, key) => {
    expect(stageTextKey(withStage(initialExportProgress, stage), format)).toBe(key);
  });
});

const request = { output_path: "/o//clip.mp4" } as unknown as ExportStudioRenderRequestInput;

describe("runExport", () => {
  it("sends the cancel again, with the same path, once the export has started", async () => {
    const fake = installFakeBridge();
    let finish!: (error: unknown) => void;
    fake.answer("render_export_studio_video_cmd", () => new Promise((_, reject) => (finish = reject)));
    fake.answer("cancel_export", () => null);
    const running = runExport(request, () => {});
    running.cancel(); // before the back end registered the export
    await new Promise((r) => setTimeout(r, 0));
    fake.push("export-started", { outputPath: "/o/clip.mp4", width: 1, height: 1, totalFrames: 10 });
    finish("EXPORT_CANCELLED");
    await expect(running.outcome).resolves.toEqual({ kind: "cancelled" });
    expect(fake.callsOf("cancel_export")).toEqual([{ outputPath: "/o//clip.mp4" }, { outputPath: "/o//clip.mp4" }]);
    expect(fake.listenerCount("export-progress")).toBe(0);
  });

  it("reports progress, the finished path and other failures", async () => {
    const fake = installFakeBridge();
    let done!: (value: unknown) => void;
    fake.answer("render_export_studio_video_cmd", () => new Promise((resolve) => (done = resolve)));
    const seen: string[] = [];
    const running = runExport(request, (s) => seen.push(`${s.stage} ${s.percent}`));
    await new Promise((r) => setTimeout(r, 0));
    fake.push("export-stage", "rendering");
    fake.push("export-progress", { percent: 50, currentFrame: 5, totalFrames: 10 });
    fake.push("export-stage", "saving");
    done("/o/clip.mp4");
    await expect(running.outcome).resolves.toEqual({ kind: "done", path: "/o/clip.mp4" });
    expect(seen).toEqual(["rendering 0", "rendering 50", "saving 50"]);

    fake.answer("render_export_studio_video_cmd", () => Promise.reject("Render error: Failed to open the video for decoding"));
    await expect(runExport(request, () => {}).outcome).resolves.toEqual({
      kind: "failed",
      error: "Render error: Failed to open the video for decoding",
    });
  });
});
