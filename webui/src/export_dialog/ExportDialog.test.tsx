import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { UiStrings, setLocale } from "../i18n/UiStrings";
import { installFakeBridge, removeFakeBridge } from "../test_support/fake_bridge";
import { zhCn } from "../i18n/tables/zh_cn";
import { ExportDialog, type ExportSettings } from "./ExportDialog";

afterEach(() => {
  cleanup();
  removeFakeBridge();
  localStorage.clear();
});

function Harness({ initial, onExport }: { initial: ExportSettings; onExport(folder: string): void }) {
  const [settings, setSettings] = useState(initial);
  const [folder, setFolder] = useState<string | null>(null);
  return (
    <UiStrings>
      <ExportDialog settings={settings} folder={folder} onChange={(p) => setSettings((s) => ({ ...s, ...p }))}
        onFolderChange={setFolder} onClose={() => {}} onExport={onExport} />
    </UiStrings>
  );
}

const exportButton = () => screen.getAllByRole("button").at(-1) as HTMLButtonElement;

describe("ExportDialog", () => {
  it("needs a resolution and a folder, offers the videos folder, and hands the folder on", async () => {
    installFakeBridge();
    const onExport = vi.fn();
    render(<Harness initial={{ resolution: "source", format: "mp4", fps: 60, quality: "high" }} onExport={onExport} />);
    expect(exportButton().textContent).toBe("Choose a resolution");
    expect(exportButton().disabled).toBe(true);
    await waitFor(() =>
      expect((screen.getByLabelText("Export folder") as HTMLInputElement).value).toBe("/home/user/Videos"),
    );
    fireEvent.click(screen.getByText("1080P"));
    expect(exportButton().textContent).toBe("Export");
    expect(exportButton().disabled).toBe(false);

    fireEvent.click(screen.getByText("GIF"));
    expect(screen.getByText(/Looping GIF/)).toBeTruthy();
    expect(screen.queryByText("60 FPS")).toBeNull();
    fireEvent.click(screen.getByText("MP4"));
    expect(screen.getByText("60 FPS").getAttribute("aria-pressed")).toBe("true");

    fireEvent.click(exportButton());
    expect(onExport).toHaveBeenCalledWith("/home/user/Videos");
  });

  it("asks for a resolution in Chinese in a Chinese locale, and takes a chosen folder", async () => {
    const fake = installFakeBridge();
    fake.bridge.dialog.open = async () => "/data/exports";
    setLocale("zh-CN");
    render(<Harness initial={{ resolution: "source", format: "mp4", fps: 30, quality: "best" }} onExport={() => {}} />);
    expect(exportButton().textContent).toBe("请选择导出分辨率");
    expect(screen.getByText("导出分辨率")).toBeTruthy();
    fireEvent.click(screen.getByText(zhCn["export.chooseFolder"] ?? "Choose…"));
    await waitFor(() => expect((screen.getByLabelText(/导出文件夹/) as HTMLInputElement).value).toBe("/data/exports"));
  });
});
