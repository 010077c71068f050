import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { CropWindow } from "./CropWindow";
import { clampCrop, moveCrop, resizeCrop } from "./crop_rect";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../test_support/fake_bridge";

const round = (r: { x: number; y: number; width: number; height: number }) => [r.x, r.y, r.width, r.height].map((v) => Math.round(v * 1e6) / 1e6);

describe("crop rules", () => {
  const start = { x: 0.2, y: 0.2, width: 0.5, height: 0.5 };
  it.each([
    ["a width of 2 is 1", clampCrop({ x: 0.3, y: 0, width: 2, height: 1 }), [0, 0, 1, 1]],
    ["a side below 0.18 grows", clampCrop({ x: 0.9, y: 0.9, width: 0.05, height: 0.1 }), [0.82, 0.82, 0.18, 0.18]],
    ["moved past the right edge stops at 1 - width", moveCrop(start, 0.6, 0), [0.5, 0.2, 0.5, 0.5]],
    ["moved up past the top stops at 0", moveCrop(start, 0, -0.5), [0.2, 0, 0.5, 0.5]],
    ["the north-west corner past the minimum keeps the south-east corner", resizeCrop(start, "nw", 0.45, 0.45), [0.52, 0.52, 0.18, 0.18]],
    ["the south-east corner grows", resizeCrop(start, "se", 0.2, 0.2), [0.2, 0.2, 0.7, 0.7]],
    ["grown past the edge, then clamped inside", resizeCrop(start, "se", 0.5, 0.5), [0, 0, 1, 1]],
    ["the north-east corner keeps the south-west corner", resizeCrop(start, "ne", 0.1, 0.1), [0.2, 0.3, 0.6, 0.4]],
    ["the south-west corner keeps the north-east corner", resizeCrop(start, "sw", -0.1, 0.1), [0.1, 0.2, 0.6, 0.6]],
  ])("%s", (_, rect, expected) => {
    expect(round(rect)).toEqual(expected);
  });
});

describe("CropWindow", () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge("crop-editor");
    fake.answer("plugin:event|emit", () => null);
  });
  afterEach(() => {
    cleanup();
    removeFakeBridge();
    localStorage.clear();
  });

  it("reads No recording available without a session, or with one that does not parse", () => {
    render(<CropWindow />);
    expect(screen.getByText("No recording available")).toBeTruthy();
    cleanup();
    localStorage.setItem("vs_crop_session", "{broken");
    render(<CropWindow />);
    expect(screen.getByText("No recording available")).toBeTruthy();
  });

  it("opens a stored width of 2 as 1 and sends every change of the frame", () => {
    localStorage.setItem("vs_crop_session", JSON.stringify({ recordingPath: "/rec/p", videoPath: "/mnt/rec/p/raw.mp4", crop: { x: 0, y: 0, width: 2, height: 0.5 }, aspectRatio: 2 }));
    render(<CropWindow />);
    const frame = document.querySelector("[data-crop-frame]") as HTMLElement;
    expect(frame.style.width).toBe("100%");
    expect(document.querySelector("video")?.getAttribute("src")).toBe("asset://localhost/mnt/rec/p/raw.mp4");
    expect(fake.callsOf("check_project_files")).toEqual([]);
    const box = document.querySelector("[data-crop-box]") as HTMLElement;
    box.getBoundingClientRect = () => ({ left: 0, top: 0, width: 1000, height: 500, right: 1000, bottom: 500, x: 0, y: 0, toJSON: () => ({}) });
    const se = screen.getByLabelText("Resize crop se");
    fireEvent.pointerDown(se, { button: 0, clientX: 1000, clientY: 250, pointerId: 1 });
    fireEvent.pointerMove(se, { clientX: 500, clientY: 200, pointerId: 1 });
    fireEvent.pointerUp(se, { pointerId: 1 });
    expect(fake.emitted).toEqual([{ event: "crop-updated", payload: { x: 0, y: 0, width: 0.5, height: 0.4 } }]);
    expect(frame.style.width).toBe("50%");
  });

  it("asks the back end for the video of a session stored with the folder only", async () => {
    fake.answer("check_project_files", ({ projectPath }: { projectPath: string }) => ({
      video: { file: "raw.mp4", path: `/mnt${projectPath}/raw.mp4`, state: "ok" },
      events: { file: "events.db", path: `/mnt${projectPath}/events.db`, state: "ok" },
      camera_video_path: null,
    }));
    localStorage.setItem("vs_crop_session", JSON.stringify({ recordingPath: "/rec/p", crop: { x: 0.1, y: 0.1, width: 0.5, height: 0.5 }, aspectRatio: 2 }));
    render(<CropWindow />);
    expect((document.querySelector("[data-crop-frame]") as HTMLElement).style.width).toBe("50%");
    await waitFor(() => expect(document.querySelector("video")?.getAttribute("src")).toBe("asset://localhost/mnt/rec/p/raw.mp4"));
    expect(fake.callsOf("check_project_files")).toEqual([{ projectPath: "/rec/p" }]);
  });
});
