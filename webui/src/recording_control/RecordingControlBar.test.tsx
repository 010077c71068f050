import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RecordingControlBar } from "./RecordingControlBar";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../test_support/fake_bridge";
import type { RecordingStatus } from "../shell/commands";

let fake: FakeBridge;
let status: RecordingStatus;
let sufficient: boolean;
let alerts: string[];

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  alerts = [];
  vi.spyOn(window, "alert").mockImplementation((message) => void alerts.push(String(message)));
  fake = installFakeBridge("recording_control");
  status = { is_recording: true, is_paused: false, elapsed_ms: 0, screen_width: 1, screen_height: 1, output_dir: "/r" };
  sufficient = true;
  fake.answer("get_recording_status", () => status);
  fake.answer("get_recording_storage_status", () => ({ available_bytes: 1, minimum_bytes: 2, sufficient }));
  fake.answer("pause_recording", () => (status = { ...status, is_paused: true }));
  fake.answer("resume_recording", () => (status = { ...status, is_paused: false }));
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  removeFakeBridge();
});

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe("recording control bar", () => {
  it("shows the polled time and follows pause changes from the back end", async () => {
    render(<RecordingControlBar />);
    status = { ...status, elapsed_ms: 65_400 };
    await advance(300);
    expect(screen.getByTestId("recording-time").textContent).toBe("01:05");
    act(() => fake.push("recording-pause-changed", true));
    expect(screen.getByRole("button", { name: "Resume recording" })).toBeTruthy();
  });

  it("pauses once per shortage and tells the user after the pause", async () => {
    render(<RecordingControlBar />);
    await advance(300);
    sufficient = false;
    await advance(15_000);
    expect(fake.callsOf("pause_recording")).toHaveLength(1);
    expect(alerts).toEqual(["Recording was paused because less than 2 GB of disk space remains. Free some space before resuming."]);
    expect(screen.getByTestId("recording-time").title).toContain("less than 2 GB");
  });

  it("a failed disk space check is only logged: no pause, no alert, and the checks go on", async () => {
    fake.answer("get_recording_storage_status", () => Promise.reject("statvfs failed"));
    render(<RecordingControlBar />);
    await advance(300);
    await advance(15_000);
    expect(console.error).toHaveBeenCalledWith("Failed to check recording disk space:", "statvfs failed");
    expect(fake.callsOf("get_recording_storage_status").length).toBeGreaterThanOrEqual(3);
    expect(fake.callsOf("pause_recording")).toEqual([]);
    expect(alerts).toEqual([]);
  });

  it("the recording shortcuts pause, resume and stop as the buttons do", async () => {
    fake.answer("is_camera_window_open", () => false);
    fake.answer("stop_recording", () => "{}");
    render(<RecordingControlBar />);
    await advance(300);
    act(() => fake.push("recording-shortcut", "pause_resume"));
    await advance(0);
    expect(fake.callsOf("pause_recording")).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Resume recording" })).toBeTruthy();
    act(() => fake.push("recording-shortcut", "pause_resume"));
    await advance(0);
    expect(fake.callsOf("resume_recording")).toHaveLength(1);
    act(() => fake.push("recording-shortcut", "stop"));
    await advance(0);
    expect(fake.callsOf("stop_recording")).toHaveLength(1);
  });

  it("warns while the machine is too busy, and a failed capture in plain words before the back end's", async () => {
    render(<RecordingControlBar />);
    await advance(300);
    expect(screen.queryByTestId("recording-warning")).toBeNull();
    // The sign takes a place kept for it: the bar keeps its parts and their widths, so its buttons stay put.
    const place = document.querySelector("[data-warning-place]")!;
    const parts = place.parentElement!.children.length;
    status = { ...status, encoder_overloaded: true };
    await advance(300);
    const busy = screen.getByRole("status");
    expect(document.querySelector("[data-warning-place]")).toBeNull();
    expect(busy.parentElement!.children.length).toBe(parts);
    expect(busy.className.split(" ").filter((c) => c.startsWith("w-"))).toEqual(place.className.split(" ").filter((c) => c.startsWith("w-")));
    expect(busy.getAttribute("aria-label")).toBe("The computer is too busy: frames are being dropped.");
    expect(busy.title).toBe(busy.getAttribute("aria-label"));
    expect(busy.className).toContain("text-amber-400");
    status = { ...status, capture_failure: "Screen capture ended: the X server connection was lost" };
    await advance(300);
    const failed = screen.getByRole("status");
    expect(failed.getAttribute("aria-label")).toBe(
      "The screen is no longer being recorded. Stop to keep what was recorded so far. " + "(Screen capture ended: the X server connection was lost)",
    );
    expect(failed.className).toContain("text-red-400");
    expect(screen.getAllByRole("status")).toHaveLength(1);
  });

  it("the pause button toggles through the back end", async () => {
    render(<RecordingControlBar />);
    await advance(300);
    await act(async () => screen.getByRole("button", { name: "Pause recording" }).click());
    await advance(0);
    expect(fake.callsOf("pause_recording")).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Resume recording" })).toBeTruthy();
  });
});
