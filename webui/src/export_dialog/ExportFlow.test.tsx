import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeFakeBridge } from "../test_support/fake_bridge";
import type { ExportStudioRenderRequestInput } from "../shell/commands";
import { ExportFlow } from "./ExportFlow";

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

const settings = { resolution: "1080p" as const, format: "mp4" as const, fps: 30, quality: "high" as const };

function request(outputPath: string): ExportStudioRenderRequestInput {
  return { input_video: "/p/raw.mp4", metadata_path: "/p", output_path: outputPath, output_width: 1920, output_height: 1080, render_cursor: true };
}

async function startExport() {
  await waitFor(() => expect((screen.getByLabelText("Export folder") as HTMLInputElement).value).toBe("/home/user/Videos"));
  fireEvent.click(screen.getAllByRole("button").at(-1)!);
}

describe("ExportFlow", () => {
  it("shows the stages and the frame counter, then the finished file", async () => {
    const fake = installFakeBridge();
    let finish!: (path: string) => void;
    fake.answer("render_export_studio_video_cmd", () => new Promise((resolve) => (finish = resolve)));
    const prepare = vi.fn(async (path: string) => request(path));
    render(<ExportFlow settings={settings} onSettingsChange={() => {}} prepareRequest={prepare} onClose={() => {}} />);
    await startExport();
    await waitFor(() => expect(fake.callsOf("render_export_studio_video_cmd")).toHaveLength(1));
    const path = prepare.mock.calls[0]![0];
    expect(path).toMatch(/^\/home\/user\/Videos\/vireo_recording_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}\.mp4$/);
    act(() => fake.push("export-started", { outputPath: path, width: 1920, height: 1080, totalFrames: 300 }));
    act(() => fake.push("export-stage", "rendering"));
    act(() => fake.push("export-progress", { percent: 40, currentFrame: 120, totalFrames: 300 }));
    expect(screen.getByTestId("export-stage").textContent).toBe("Rendering frames and mixing audio…");
    expect(screen.getByTestId("export-frames").textContent).toBe("40% · 120 / 300");
    await act(async () => finish(path));
    expect((await screen.findByRole("status")).textContent).toContain("Export complete");
  });

  it("cancels with the request's exact path, again once the export has started", async () => {
    const fake = installFakeBridge();
    let fail!: (error: string) => void;
    fake.answer("render_export_studio_video_cmd", () => new Promise((_, reject) => (fail = reject)));
    fake.answer("cancel_export", () => null);
    const onClose = vi.fn();
    render(<ExportFlow settings={settings} onSettingsChange={() => {}} prepareRequest={async (p) => request(p)} onClose={onClose} />);
    await startExport();
    await waitFor(() => expect(fake.callsOf("render_export_studio_video_cmd")).toHaveLength(1));
    fireEvent.click(screen.getByText("Cancel export"));
    expect(screen.getByTestId("export-stage").textContent).toBe("Cancelling…");
    const sent = (fake.callsOf("render_export_studio_video_cmd")[0] as { request: { output_path: string } }).request.output_path;
    act(() => fake.push("export-started", { outputPath: sent, width: 1920, height: 1080, totalFrames: 300 }));
    await act(async () => fail("EXPORT_CANCELLED"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(fake.callsOf("cancel_export")).toEqual([{ outputPath: sent }, { outputPath: sent }]);
  });

  // The failure in the user's words, by its code when it has one; the English detail goes to the log only.
  it.each([
    ["a failure without a code", "Render error: Failed to open the video for decoding", "The video could not be exported. Try again; the diagnostic log has the details."],
    [
      "an output path the rules refuse",
      { code: "output_in_recordings", message: "Exports cannot be saved inside the Pennyvale recordings folder; choose another folder: /r/a.mp4" },
      "Exports cannot be saved inside the Pennyvale recordings folder. Choose another folder.",
    ],
    ["a recording whose files are gone", { code: "file_missing", message: "Input video not found: /p/raw.mp4" }, "The file is no longer there. It may have been moved or deleted."],
  ])("shows %s with Retry, which opens the dialog again", async (_, failure, shown) => {
    const fake = installFakeBridge();
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    fake.answer("render_export_studio_video_cmd", () => Promise.reject(failure));
    render(<ExportFlow settings={settings} onSettingsChange={() => {}} prepareRequest={async (p) => request(p)} onClose={() => {}} />);
    await startExport();
    expect((await screen.findByTestId("export-error")).textContent).toBe(shown);
    const detail = typeof failure === "string" ? failure : failure.message;
    expect(logged).toHaveBeenCalledWith("Export failed:", detail);
    logged.mockRestore();
    fireEvent.click(screen.getByText("Retry export"));
    expect(screen.getByRole("dialog", { name: "Export" })).toBeTruthy();
  });
});
