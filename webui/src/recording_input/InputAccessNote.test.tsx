import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { InputAccessNote, resetInputAccessNoteForTests } from "./InputAccessNote";
import { FeedbackHost } from "../ui/FeedbackHost";
import { UiStrings } from "../i18n/UiStrings";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../test_support/fake_bridge";
import type { RecordingStatus } from "../shell/commands";

let fake: FakeBridge;
let status: RecordingStatus;

beforeEach(() => {
  resetInputAccessNoteForTests();
  fake = installFakeBridge("main");
  status = { is_recording: true, is_paused: false, elapsed_ms: 0, screen_width: 1, screen_height: 1, output_dir: "/r" };
  fake.answer("get_recording_status", () => status);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  removeFakeBridge();
});

const mount = () =>
  render(
    <UiStrings>
      <InputAccessNote />
      <FeedbackHost />
    </UiStrings>,
  );

const takeStarts = async () => {
  await act(async () => {
    fake.push("recording-started", "/r");
    await Promise.resolve();
    await Promise.resolve();
  });
};

const ACCESS_NOTE = "Click zooms need access to the input devices. Add yourself to the input group (sudo usermod -aG input $USER) and log in again.";

describe("input access note", () => {
  it("tells once per run what to do when the input devices may not be read", async () => {
    status = { ...status, input_unavailable: "input_devices_denied" };
    mount();
    await takeStarts();
    expect(screen.getByRole("alert").textContent).toContain(ACCESS_NOTE);
    act(() => screen.getByRole("button", { name: "Close" }).click());
    expect(screen.queryByRole("alert")).toBeNull();
    // A second take of the same run, and a window mounted again: no second note.
    await takeStarts();
    cleanup();
    mount();
    await takeStarts();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("says plainly when there are no input devices, and nothing while clicks are recorded", async () => {
    mount();
    await takeStarts();
    expect(screen.queryByRole("alert")).toBeNull();
    status = { ...status, input_unavailable: "input_devices_missing" };
    await takeStarts();
    expect(screen.getByRole("alert").textContent).toContain("No input devices were found");
  });
});
