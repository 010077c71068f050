import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import OverlayScreen from "./OverlayScreen";
import { parsePageQuery } from "../../startup/page_query";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../../test_support/fake_bridge";
import { displayInfo, windowInfo } from "../../test_support/records";

let fake: FakeBridge;

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  fake = installFakeBridge("overlay_monitor_1");
  fake.answer("get_displays", () => [displayInfo(1), displayInfo(2)]);
  fake.answer("get_capture_windows", () => [windowInfo(5, { display_id: 2, x: 1920 + 100, y: 100 })]);
  fake.answer("create_recording_project", () => ({ path: "/rec/p", available_bytes: 1, minimum_bytes: 1 }));
  fake.answer("start_recording", () => ({}));
  fake.answer("exit_multiscreen_selection_mode", () => null);
  // No audio output in jsdom: the cue fails quietly and the start goes on.
  vi.stubGlobal("AudioContext", undefined);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  removeFakeBridge();
});

const overlay = (search: string) => render(<OverlayScreen query={parsePageQuery(search)} />);
const started = () => (fake.callsOf("start_recording")[0] as { config: Record<string, unknown> } | undefined)?.config;

describe("selection overlay", () => {
  it("records the display it covers, with the query's devices", async () => {
    overlay("?mode=overlay&x=1920&y=0&index=1&mic=true&audio=true&source=display");
    await screen.findByText("Display 2");
    fireEvent.mouseDown(screen.getByRole("button", { name: "Start Recording" }), { button: 0 });
    await waitFor(() => expect(started()).toBeDefined());
    expect(started()).toMatchObject({
      output_dir: "/rec/p",
      target: { type: "display", display_id: 2 },
      display_id: 2,
      mic_enabled: true,
      audio_enabled: true,
    });
  });

  it("an area too small does not start on Enter; a large enough one does", async () => {
    overlay("?mode=overlay&x=0&y=0&index=0&source=area");
    await screen.findByText(/Select Area/);
    const surface = document.querySelector("[data-picker=area]")!;
    // jsdom leaves pageX and pageY at 0; the overlay never scrolls, so they are the client coordinates.
    const at = (type: string, x: number, y: number) => {
      const event = new MouseEvent(type, { bubbles: true, button: 0, clientX: x, clientY: y });
      Object.defineProperties(event, { pageX: { value: x }, pageY: { value: y } });
      return event;
    };
    const dragTo = (x: number, y: number) => {
      fireEvent(surface, at("mousedown", 10, 10));
      fireEvent(surface, at("mousemove", x, y));
      fireEvent(window, at("mouseup", x, y));
    };
    dragTo(137, 310);
    expect(screen.getByTestId("area-rect").textContent).toBe("127x300 (≥ 128px)");
    fireEvent.keyDown(window, { key: "Enter" });
    await act(async () => {});
    expect(fake.callsOf("create_recording_project")).toHaveLength(0);

    dragTo(410, 310);
    fireEvent.keyDown(window, { key: "Enter" });
    await waitFor(() => expect(started()).toBeDefined());
    expect(started()!.target).toEqual({ type: "area", display_id: 1, x: 10, y: 10, width: 400, height: 300 });
  });

  it("Escape ends the selection mode", async () => {
    overlay("?mode=overlay&x=0&y=0&index=0&source=area");
    await screen.findByText(/Select Area/);
    fireEvent.keyDown(window, { key: "Escape" });
    await waitFor(() => expect(fake.callsOf("exit_multiscreen_selection_mode")).toHaveLength(1));
  });
  it.each(["area", "window"])("the %s overlay shows no display card while the display list is on its way", async (source) => {
    let deliver: (listed: unknown) => void = () => {};
    fake.answer("get_displays", () => new Promise((resolve) => (deliver = resolve)));
    overlay(`?mode=overlay&x=0&y=0&index=0&source=${source}`);
    await waitFor(() => expect(fake.callsOf("get_displays")).toHaveLength(1));
    expect(screen.queryByText("No displays found")).toBeNull();
    expect(document.querySelector("[data-picker=display]")).toBeNull();
    await act(async () => deliver([displayInfo(1)]));
    await waitFor(() => expect(document.querySelector(`[data-picker=${source}]`)).not.toBeNull());
    expect(document.querySelector("[data-picker=display]")).toBeNull();
  });

  it("the window overlay on a desktop whose own dialog picks the window says so on the main display and starts", async () => {
    fake.answer("get_window_choice", () => "desktop_dialog");
    overlay("?mode=overlay&x=0&y=0&index=0&source=window");
    expect(await screen.findByText(/asks which window to record in its own dialog/)).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Start Recording" }));
    await waitFor(() => expect(started()).toBeDefined());
    expect(started()?.target).toEqual({ type: "window", window_id: 0 });
    expect(fake.callsOf("get_capture_windows")).toHaveLength(0);
    cleanup();

    // The other display's overlay only dims its screen.
    overlay("?mode=overlay&x=1920&y=0&index=1&source=window");
    await waitFor(() => expect(fake.callsOf("get_window_choice")).toHaveLength(2));
    await waitFor(() => expect(document.querySelector("[data-screen=overlay] > div")).not.toBeNull());
    expect(screen.queryByText(/asks which window to record/)).toBeNull();
  });

  it("the window overlay on a desktop that shares no windows says so and only cancels", async () => {
    fake.answer("get_window_choice", () => "unavailable");
    overlay("?mode=overlay&x=0&y=0&index=0&source=window");
    expect(await screen.findByText(/shares no windows with recording programs/)).not.toBeNull();
    expect(screen.queryByRole("button", { name: "Start Recording" })).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    await waitFor(() => expect(fake.callsOf("exit_multiscreen_selection_mode")).toHaveLength(1));
  });

  it("the display overlay focuses Start Recording once its display is known, and Escape ends the selection", async () => {
    let deliver: (listed: unknown) => void = () => {};
    fake.answer("get_displays", () => new Promise((resolve) => (deliver = resolve)));
    overlay("?mode=overlay&x=1920&y=0&index=1&source=display");
    await waitFor(() => expect(fake.callsOf("get_displays")).toHaveLength(1));
    await act(async () => deliver([displayInfo(1), displayInfo(2)]));
    const start = await screen.findByRole("button", { name: "Start Recording" });
    expect(document.activeElement).toBe(start);
    fireEvent.keyDown(window, { key: "Escape" });
    await waitFor(() => expect(fake.callsOf("exit_multiscreen_selection_mode")).toHaveLength(1));
  });
});
