import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TranscriptionModelsPanel } from "./TranscriptionModelsPanel";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../test_support/fake_bridge";
import type { TranscriptionModelStatus } from "../shell/commands";

let fake: FakeBridge;

const catalogue = (over: Partial<TranscriptionModelStatus> = {}): TranscriptionModelStatus => ({
  selected_model_id: null,
  ready: false,
  active_download: null,
  models: [
    { id: "large-v3-turbo-q5_0", engine_id: "whisper_cpp", name: "Whisper Turbo", description: "catalogue text", size_label: "547 MB", recommended: true, downloaded: false },
    { id: "small", engine_id: "whisper_cpp", name: "Whisper Small", description: "catalogue text", size_label: "466 MB", recommended: false, downloaded: true },
  ],
  ...over,
});

const settle = () =>
  act(async () => {
    await Promise.resolve();
    await Promise.resolve();
  });

beforeEach(() => {
  fake = installFakeBridge("settings");
  fake.answer("get_transcription_model_catalog", () => catalogue());
  fake.answer("select_transcription_model", ({ modelId }) => catalogue({ selected_model_id: modelId }));
  fake.answer("download_transcription_model", ({ modelId }) =>
    catalogue({ active_download: { model_id: modelId, downloaded_bytes: 0, total_bytes: null, percent: 0, bytes_per_second: null } }),
  );
  fake.answer("delete_transcription_model", () => catalogue({ models: catalogue().models.map((m) => ({ ...m, downloaded: false })) }));
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  removeFakeBridge();
});

describe("transcription models panel", () => {
  it("shows the rows with their own descriptions and the required badge", async () => {
    render(<TranscriptionModelsPanel />);
    await settle();
    expect(screen.getByTestId("models-badge").textContent).toBe("Required for transcription");
    expect(screen.getByTestId("model-row-large-v3-turbo-q5_0").textContent).toContain("Better for Chinese and mixed Chinese-English speech · 547 MB");
    expect(screen.getByTestId("model-row-small").textContent).toContain("Uses less memory and works well on older devices · 466 MB");
    expect(screen.getByRole("button", { name: "Download 547 MB" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Delete" })).toBeTruthy();
  });

  it("downloads with a progress line, ignores other rows meanwhile, and shows a download error", async () => {
    render(<TranscriptionModelsPanel />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Download 547 MB" }));
    await settle();
    expect(screen.getByTestId("model-progress-large-v3-turbo-q5_0").textContent).toContain("0% · 0 KB");
    act(() =>
      fake.push("transcription-model-download-progress", { model_id: "large-v3-turbo-q5_0", downloaded_bytes: 1_572_864, total_bytes: 3_145_728, percent: 50, bytes_per_second: 524_288 }),
    );
    expect(screen.getByTestId("model-progress-large-v3-turbo-q5_0").textContent).toContain("50% · 1.5 MB / 3.0 MB · 512 KB/s");

    const before = fake.invokes.length;
    fireEvent.click(screen.getByTestId("model-row-small"));
    await settle();
    expect(fake.invokes.length).toBe(before);
    expect((screen.getByRole("button", { name: "Delete" }) as HTMLButtonElement).disabled).toBe(true);

    act(() => fake.push("transcription-model-download-error", { model_id: "large-v3-turbo-q5_0", error: "Model download failed: 404 Not Found" }));
    expect(screen.queryByTestId("model-progress-large-v3-turbo-q5_0")).toBeNull();
    expect(screen.getByTestId("models-error").textContent).toBe("Model download failed: 404 Not Found");
  });

  it("selects a row and deletes only after the confirmation", async () => {
    render(<TranscriptionModelsPanel />);
    await settle();
    fireEvent.click(screen.getByTestId("model-row-small"));
    await settle();
    expect(fake.callsOf("select_transcription_model")).toEqual([{ modelId: "small" }]);
    expect(screen.getByTestId("model-row-small").getAttribute("aria-checked")).toBe("true");

    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await settle();
    expect(fake.callsOf("delete_transcription_model")).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await settle();
    expect(confirm).toHaveBeenLastCalledWith("Delete this model from this device?");
    expect(fake.callsOf("delete_transcription_model")).toEqual([{ modelId: "small" }]);
    expect(screen.queryByRole("button", { name: "Delete" })).toBeNull();
  });
});
