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
      <ExportDialog settings={settings} folder={folder} onChange={(p) => setSettings((s) => ({ ...s, ...p }))} onFolderChange={setFolder} onClose={() => {}} onExport={onExport} />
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
    await waitFor(() => expect((screen.getByLabelText("Export folder") as HTMLInputElement).value).toBe("/home/user/Videos"));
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
    let pick!: (folder: string) => void;
    fake.bridge.dialog.open = () => new Promise((resolve) => (pick = resolve));
    setLocale("zh-CN");
    render(<Harness initial={{ resolution: "source", format: "mp4", fps: 30, quality: "best" }} onExport={() => {}} />);
    expect(exportButton().textContent).toBe("请选择导出分辨率");
    expect(screen.getByText("导出分辨率")).toBeTruthy();
    const choose = screen.getByText(zhCn["export.chooseFolder"] ?? "Choose…") as HTMLButtonElement;
    fireEvent.click(choose);
    // Until the dialog answers, the button says the press was taken.
    expect(choose.textContent).toBe("正在打开…");
    expect(choose.disabled).toBe(true);
    pick("/data/exports");
    await waitFor(() => expect((screen.getByLabelText(/导出文件夹/) as HTMLInputElement).value).toBe("/data/exports"));
    expect(choose.textContent).toBe("选择…");
  });

  it("says a folder dialog that fails in the user's language, and its English text in the log", async () => {
    const fake = installFakeBridge();
    fake.bridge.dialog.open = async () => Promise.reject("the folder picker could not be shown");
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    setLocale("zh-CN");
    render(<Harness initial={{ resolution: "1080p", format: "mp4", fps: 30, quality: "best" }} onExport={() => {}} />);
    await waitFor(() => expect((screen.getByLabelText(/导出文件夹/) as HTMLInputElement).value).toBe("/home/user/Videos"));
    fireEvent.click(screen.getByText(zhCn["export.chooseFolder"] ?? "Choose…"));
    expect((await screen.findByRole("alert")).textContent).toBe("无法打开文件夹选择器。请重试。");
    expect(logged).toHaveBeenCalledWith("The folder dialog failed:", "the folder picker could not be shown");
    logged.mockRestore();
  });
});
