import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeFakeBridge } from "../test_support/fake_bridge";
import { ExportDonePanel } from "./ExportDonePanel";

afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.unstubAllGlobals();
});

const path = "/home/u/Desktop/vireo_recording_2026-12-16T09-05-07-123.mp4";

describe("ExportDonePanel", () => {
  it("names the file and delivers it through the program's commands", async () => {
    const fake = installFakeBridge();
    fake.answer("copy_export_file", () => null);
    fake.answer("open_folder", () => Promise.reject("Export path does not exist: x"));
    fake.answer("drag_export_file", () => Promise.reject("Drag a local file, or use Copy file for a network location"));
    render(<ExportDonePanel path={path} onClose={() => {}} />);
    expect(screen.getByRole("status").textContent).toContain("vireo_recording_2026-12-16T09-05-07-123.mp4");
    expect((screen.getByLabelText("Exported file path") as HTMLInputElement).value).toBe(path);

    fireEvent.click(screen.getByText("Copy file"));
    await screen.findByText("File copied. Paste into an app that accepts files.");
    expect(fake.callsOf("copy_export_file")).toEqual([{ path }]);

    fireEvent.click(screen.getByText("Show in folder"));
    await screen.findByText("Unable to open the folder. You can copy the file path below.");

    fireEvent.dragStart(screen.getByTitle("Drag file into another app"));
    await screen.findByText("Unable to start dragging. You can use Copy file or Show in folder.");
    expect(fake.callsOf("drag_export_file")).toEqual([{ path }]);
  });

  // The answer of open_folder says whether anything showed the folder: when nothing did, the panel says so and
  // offers the path; a file that has gone is said as such.
  it.each([
    [
      "no program showed the folder",
      { code: "opener_failed", message: "Failed to reveal export in Explorer: failed to open /home/u/Desktop: xdg-open ended with exit code: 3" },
      "Unable to open the folder. You can copy the file path below.",
      true,
    ],
    ["the file has gone", { code: "file_missing", message: `Export path does not exist: ${path}` }, "The file is no longer there. It may have been moved or deleted.", false],
  ])("Show in folder when %s", async (_, failure, said, offered) => {
    const fake = installFakeBridge();
    fake.answer("open_folder", () => Promise.reject(failure));
    const writeText = vi.fn().mockResolvedValue(undefined);
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    const warned = vi.spyOn(console, "warn").mockImplementation(() => {});
    render(<ExportDonePanel path={path} onClose={() => {}} />);
    fireEvent.click(screen.getByText("Show in folder"));
    await screen.findByText(said);
    expect(warned).toHaveBeenCalledWith("Show in folder failed:", failure.message);
    warned.mockRestore();
    const offer = document.querySelector<HTMLButtonElement>("[data-offered-copy-path]");
    expect(offer !== null).toBe(offered);
    if (!offer) return;
    fireEvent.click(offer);
    await screen.findByText("File path copied.");
    expect(writeText).toHaveBeenCalledWith(path);
    expect(document.querySelector("[data-offered-copy-path]")).toBeNull();
  });

  it("copies the path through the clipboard, and says so when it cannot", async () => {
    installFakeBridge();
    const writeText = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error("denied"));
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    const onClose = vi.fn();
    render(<ExportDonePanel path={path} onClose={onClose} />);
    fireEvent.click(screen.getByText("Copy file path"));
    await screen.findByText("File path copied.");
    expect(writeText).toHaveBeenCalledWith(path);
    fireEvent.click(screen.getByText("Copy file path"));
    await screen.findByText("Select the path below and copy it manually.");
    fireEvent.click(screen.getByLabelText("Close"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
  });
});
