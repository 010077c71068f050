import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SettingsWindow } from "./SettingsWindow";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../test_support/fake_bridge";
import { readUiSettings, UI_SETTINGS_KEY } from "../settings/ui_settings";

let fake: FakeBridge;

const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; ++i) await Promise.resolve();
  });

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => {});
  fake = installFakeBridge("settings");
  fake.answer("get_transcription_model_catalog", () => ({ selected_model_id: null, ready: false, models: [], active_download: null }));
  fake.answer("get_client_events_enabled", () => true);
  fake.answer("get_recording_directory", () => "/home/user/Videos");
  fake.answer("get_recording_shortcuts", () => ({ pause_resume: "Ctrl+Alt+Shift+P", stop: "Ctrl+Alt+Shift+S" }));
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  removeFakeBridge();
});

describe("settings window", () => {
  it("keeps the old usage value and shows the error when the back end refuses", async () => {
    fake.answer("set_client_events_enabled", () => Promise.reject("disk full"));
    render(<SettingsWindow section={null} />);
    await settle();
    const toggle = screen.getByRole("switch", { name: "Anonymous usage statistics" });
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(toggle);
    await settle();
    expect(fake.callsOf("set_client_events_enabled")).toEqual([{ enabled: false }]);
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    expect(screen.getByTestId("usage-error").textContent).toBe("Unable to load or save this setting. Please try again.");
  });

  it("changes a recording shortcut to the next keys pressed and shows the back end's refusal", async () => {
    fake.answer("set_recording_shortcuts", (args) => {
      const { pauseResume, stop } = args as { pauseResume: string; stop: string };
      if (pauseResume === stop) return Promise.reject(`Pause and stop need different shortcuts, not both ${stop}`);
      return { pause_resume: pauseResume, stop };
    });
    render(<SettingsWindow section={null} />);
    await settle();
    expect(screen.getByTestId("shortcut-pause_resume").textContent).toBe("Ctrl+Alt+Shift+P");
    const [changePause, changeStop] = screen.getAllByRole("button", { name: "Change" });
    fireEvent.click(changePause);
    expect(screen.getByTestId("shortcut-pause_resume").textContent).toBe("Press the new keys…");
    // The modifiers come first and make nothing; the key completes the shortcut.
    fireEvent.keyDown(window, { code: "ControlLeft", ctrlKey: true });
    fireEvent.keyDown(window, { code: "F9", ctrlKey: true, shiftKey: true });
    await settle();
    expect(fake.callsOf("set_recording_shortcuts")).toEqual([{ pauseResume: "Ctrl+Shift+F9", stop: "Ctrl+Alt+Shift+S" }]);
    expect(screen.getByTestId("shortcut-pause_resume").textContent).toBe("Ctrl+Shift+F9");
    // Escape keeps the old one; the same keys for both are refused and the old ones stay.
    fireEvent.click(changeStop);
    fireEvent.keyDown(window, { code: "Escape" });
    expect(screen.getByTestId("shortcut-stop").textContent).toBe("Ctrl+Alt+Shift+S");
    fireEvent.click(changeStop);
    fireEvent.keyDown(window, { code: "F9", ctrlKey: true, shiftKey: true });
    await settle();
    expect(screen.getByTestId("shortcut-stop").textContent).toBe("Ctrl+Alt+Shift+S");
    expect(screen.getByTestId("shortcut-error").textContent).toBe("Pause and stop need different shortcuts, not both Ctrl+Shift+F9");
  });

  it("leaves the usage switch disabled when it cannot be read", async () => {
    fake.answer("get_client_events_enabled", () => Promise.reject("no"));
    render(<SettingsWindow section={null} />);
    await settle();
    expect((screen.getByRole("switch", { name: "Anonymous usage statistics" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId("usage-error")).toBeTruthy();
  });

  it("stores the whole preferences record and has no desktop-icons row here", async () => {
    render(<SettingsWindow section={null} />);
    await settle();
    fireEvent.click(screen.getByRole("switch", { name: "Auto zoom" }));
    expect(JSON.parse(localStorage.getItem(UI_SETTINGS_KEY)!)).toEqual({ showCursor: false, hideDesktopIcons: false, autoZoom: false });
    fireEvent.click(screen.getByRole("switch", { name: "Record mouse cursor" }));
    expect(readUiSettings()).toEqual({ showCursor: true, hideDesktopIcons: false, autoZoom: false });
    expect(screen.queryByText("Hide desktop icons in recordings")).toBeNull();
  });

  it("shows an unverifiable update by the phase of its JSON error text", async () => {
    fake.answer("install_available_update", () => Promise.reject(JSON.stringify({ phase: "verifying", code: "signature_invalid", message: "bad signature" })));
    render(<SettingsWindow section={null} />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Check and install update" }));
    await settle();
    expect(screen.getByTestId("update-status").textContent).toBe("The update could not be verified. Try again later.");
    expect(fake.listenerCount("update-progress")).toBe(0);
  });

  it("says where updates come from in a build without an update endpoint, and logs no failure", async () => {
    vi.spyOn(console, "error");
    fake.answer("install_available_update", () => Promise.reject({ phase: "checking", code: "not_configured", message: "Updates for this build come from the system's package manager" }));
    render(<SettingsWindow section={null} />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Check and install update" }));
    await settle();
    expect(screen.getByTestId("update-status").textContent).toBe("This build gets its updates from your system's package manager.");
    expect(console.error).not.toHaveBeenCalled();
  });

  it("scrolls to the models when asked again while open", async () => {
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((cb) => {
      cb(0);
      return 0;
    });
    render(<SettingsWindow section="transcription" />);
    expect(scrolled).toHaveBeenCalledTimes(1);
    // Once more when the catalogue is shown: only then is the list long enough to bring the models up.
    await settle();
    expect(scrolled).toHaveBeenCalledTimes(2);
    act(() => fake.push("settings-section-requested", "transcription"));
    expect(scrolled).toHaveBeenCalledTimes(3);
    act(() => fake.push("settings-section-requested", "storage"));
    expect(scrolled).toHaveBeenCalledTimes(3);
  });
});
