import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import MainScreen from "./MainScreen";
import { parsePageQuery } from "../../startup/page_query";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../../test_support/fake_bridge";
import type { ProjectSummary, RecordingStatus } from "../../shell/commands";
import { windowInfo } from "../../test_support/records";

let fake: FakeBridge;
let status: RecordingStatus;

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.stubGlobal("AudioContext", undefined);
  fake = installFakeBridge("main");
  status = { is_recording: false, is_paused: false, elapsed_ms: 0, screen_width: 1, screen_height: 1, output_dir: null };
  fake.answer("get_recording_status", () => status);
  fake.answer("check_for_update", () => ({ available: false }));
  fake.answer("get_recovery_project", () => null);
  fake.answer("list_recent_projects", () => []);
  for (const command of ["enter_multiscreen_selection_mode", "exit_app", "set_project_library_mode", "set_toolbar_mode", "set_editor_mode", "get_mic_device_name"]) {
    fake.answer(command, () => null);
  }
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  removeFakeBridge();
});

const main = () => render(<MainScreen query={parsePageQuery("")} />);

describe("main window", () => {
  it.each([
    ["Display", "display"],
    ["Area", "area"],
    ["Window", "window"],
  ])("%s opens the overlays for that source", async (label, source) => {
    main();
    fireEvent.click(screen.getByRole("button", { name: new RegExp(label) }));
    await waitFor(() => expect(fake.callsOf("enter_multiscreen_selection_mode")).toEqual([{ micEnabled: false, audioEnabled: false, source }]));
  });

  it("a recording reported by the poll while the library shows brings back the toolbar with its timer", async () => {
    main();
    fireEvent.click(screen.getByTitle("Projects"));
    await waitFor(() => expect(document.querySelector("[data-screen=library]")).not.toBeNull(), { timeout: 10_000 });
    status = { ...status, is_recording: true, elapsed_ms: 61_000, output_dir: "/rec/x" };
    await waitFor(() => expect(screen.getByRole("button", { name: "Pause recording" })).toBeTruthy(), { timeout: 3000 });
    expect(screen.getByText("01:01")).toBeTruthy();
  });

  it("finalisation opens the editor", async () => {
    main();
    act(() => fake.push("recording-finalizing"));
    expect(screen.getByText("Processing...")).toBeTruthy();
    act(() => fake.push("recording-finalized", "/rec/done"));
    await waitFor(() => expect(document.querySelector("[data-screen=editor]")).not.toBeNull(), { timeout: 10_000 });
    expect(fake.callsOf("set_editor_mode")).toHaveLength(2);
  });

  it("Window lists the windows in the main window and records the chosen one", async () => {
    fake.answer("get_capture_windows", () => [windowInfo(4, { title: "Notes" }), windowInfo(9, { title: "Mail" })]);
    fake.answer("create_recording_project", () => ({ path: "/rec/w", available_bytes: 1, minimum_bytes: 1 }));
    fake.answer("start_recording", () => ({}));
    main();
    fireEvent.click(screen.getByRole("button", { name: /Window/ }));
    fireEvent.click(await screen.findByText("Mail"));
    fireEvent.click(screen.getByRole("button", { name: "Start Recording" }));
    await waitFor(() => expect(fake.callsOf("start_recording")).toHaveLength(1));
    expect((fake.callsOf("start_recording")[0] as { config: { target: unknown } }).config.target).toEqual({
      type: "window",
      window_id: 9,
    });
  });

  it("Window on a desktop whose own dialog picks the window starts at once, with no list", async () => {
    fake.answer("get_window_choice", () => "desktop_dialog");
    fake.answer("create_recording_project", () => ({ path: "/rec/w", available_bytes: 1, minimum_bytes: 1 }));
    fake.answer("start_recording", () => ({}));
    main();
    fireEvent.click(screen.getByRole("button", { name: /Window/ }));
    expect(await screen.findByText(/asks which window to record in its own dialog/)).not.toBeNull();
    expect(screen.queryByPlaceholderText("Search app or window title")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Start Recording" }));
    await waitFor(() => expect(fake.callsOf("start_recording")).toHaveLength(1));
    expect((fake.callsOf("start_recording")[0] as { config: { target: unknown } }).config.target).toEqual({
      type: "window",
      window_id: 0,
    });
    expect(fake.callsOf("get_capture_windows")).toHaveLength(0);
  });

  it("Window on a desktop that shares no windows says so and offers no start", async () => {
    fake.answer("get_window_choice", () => "unavailable");
    main();
    fireEvent.click(screen.getByRole("button", { name: /Window/ }));
    expect(await screen.findByText(/shares no windows with recording programs/)).not.toBeNull();
    expect((screen.getByRole("button", { name: "Start Recording" }) as HTMLButtonElement).disabled).toBe(true);
    expect(fake.callsOf("get_capture_windows")).toHaveLength(0);
  });

  const summary = (fields: Partial<ProjectSummary>): ProjectSummary => ({
    id: "p",
    name: "Take",
    path: "/rec/p",
    created_at_ms: 1,
    updated_at_ms: 2,
    duration_seconds: 12.5,
    is_open: true,
    status: "editing",
    can_open: true,
    recovered: false,
    can_recover: false,
    ...fields,
  });

  it.each([
    ["a project that can be opened goes into the editor", summary({}), ["set_project_open_state", "set_editor_mode"], "editor"],
    ["one that cannot is revealed in its folder", summary({ can_open: false }), ["open_folder"], "main"],
  ])("at start-up, the project left open: %s", async (_, project, expected, screenName) => {
    const order: string[] = [];
    for (const command of ["set_project_open_state", "set_editor_mode", "open_folder"]) {
      fake.answer(command, () => (order.push(command), null));
    }
    fake.answer("get_recovery_project", () => project);
    main();
    await waitFor(() => expect(fake.callsOf("list_recent_projects")).toHaveLength(1));
    expect(order).toEqual(expected);
    expect(fake.callsOf("check_for_update")).toHaveLength(1);
    expect(document.querySelector(`[data-screen=${screenName}]`)).not.toBeNull();
    if (project.can_open) expect(fake.callsOf("set_project_open_state")).toEqual([{ projectPath: "/rec/p", isOpen: true }]);
    else expect(fake.callsOf("open_folder")).toEqual([{ path: "/rec/p" }]);
  });

  it("a failed update check and recovery are only logged, and the list still loads", async () => {
    fake.answer("check_for_update", () => Promise.reject({ phase: "checking", code: "check_failed", message: "offline" }));
    fake.answer("get_recovery_project", () => Promise.reject("broken"));
    main();
    await waitFor(() => expect(fake.callsOf("list_recent_projects")).toHaveLength(1));
    await waitFor(() => expect(console.error).toHaveBeenCalledWith("Failed to recover the last open project:", "broken"));
    expect(console.error).toHaveBeenCalledWith("Background update check failed:", expect.objectContaining({ code: "check_failed" }));
  });

  it("a build without an update endpoint logs nothing about updates", async () => {
    fake.answer("check_for_update", () => Promise.reject({ phase: "checking", code: "not_configured", message: "package manager" }));
    main();
    await waitFor(() => expect(fake.callsOf("list_recent_projects")).toHaveLength(1));
    await waitFor(() => expect(fake.callsOf("check_for_update")).toHaveLength(1));
    await new Promise((settled) => setTimeout(settled, 0)); // lets the rejection's handler run
    expect(console.error).not.toHaveBeenCalledWith("Background update check failed:", expect.anything());
  });

  it("close in the toolbar ends the program", async () => {
    main();
    fireEvent.click(screen.getByRole("button", { name: "Close application" }));
    await waitFor(() => expect(fake.callsOf("exit_app")).toHaveLength(1));
  });
  describe("the devices' toggles", () => {
    beforeEach(() => {
      const devices = [
        { kind: "audioinput", label: "Default Microphone" },
        { kind: "videoinput", label: "Webcam" },
      ];
      vi.stubGlobal(
        "navigator",
        Object.assign(Object.create(navigator), {
          mediaDevices: { enumerateDevices: async () => devices, addEventListener: () => {}, removeEventListener: () => {} },
        }),
      );
      fake.answer("get_mic_device_name", () => "Default Microphone");
      for (const command of ["start_mic_monitor", "stop_mic_monitor", "open_camera_window", "close_camera_window"]) fake.answer(command, () => null);
      fake.answer("get_mic_level", () => 0);
    });
    const mic = () => document.querySelector<HTMLButtonElement>("button[data-toggle=microphone]")!;
    const audio = () => document.querySelector<HTMLButtonElement>("button[data-toggle=system-audio]")!;

    it("say each state in the same form: the device or source when on, its name and off when off", async () => {
      main();
      await waitFor(() => expect(mic().disabled).toBe(false));
      expect([mic().textContent, audio().textContent]).toEqual(["Microphone off", "System audio off"]);
      fireEvent.click(mic());
      fireEvent.click(audio());
      await waitFor(() => expect(mic().textContent).toBe("Default Microphone"));
      expect(audio().textContent).toBe("System audio");
      expect([mic().getAttribute("aria-pressed"), audio().getAttribute("aria-pressed")]).toEqual(["true", "true"]);
    });

    it("a microphone the user switched on stays on when the camera window closes after a recording", async () => {
      main();
      await waitFor(() => expect(mic().disabled).toBe(false));
      fireEvent.click(mic());
      await waitFor(() => expect(mic().getAttribute("aria-pressed")).toBe("true"));
      act(() => fake.push("camera-closed"));
      expect(mic().getAttribute("aria-pressed")).toBe("true");
      fireEvent.click(screen.getByRole("button", { name: /Display/ }));
      await waitFor(() => expect(fake.callsOf("enter_multiscreen_selection_mode").at(-1)).toMatchObject({ micEnabled: true }));
    });

    it("a microphone the camera switched on goes off with the camera", async () => {
      vi.useFakeTimers({ shouldAdvanceTime: true });
      try {
        main();
        await waitFor(() => expect(mic().disabled).toBe(false));
        fireEvent.click(document.querySelector<HTMLButtonElement>("button[data-toggle=camera]")!);
        await waitFor(() => expect(fake.callsOf("open_camera_window")).toHaveLength(1));
        await act(async () => void vi.advanceTimersByTime(1000));
        await waitFor(() => expect(mic().getAttribute("aria-pressed")).toBe("true"));
        act(() => fake.push("camera-closed"));
        expect(mic().getAttribute("aria-pressed")).toBe("false");
      } finally {
        vi.useRealTimers();
      }
    });
  });
});
