import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cameraStopRequestId, stopCameraRecording } from "./stop_camera_recording";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../test_support/fake_bridge";

let fake: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers();
  fake = installFakeBridge("recording_control");
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeBridge();
});

// Makes the camera window answer each stop request with `answer(requestId)`, or not at all.
function cameraAnswers(answer: ((requestId: string) => unknown) | null) {
  fake.answer("is_camera_window_open", () => true);
  const emit = fake.bridge.emit;
  fake.bridge.emit = async (event, payload) => {
    await emit(event, payload);
    const requestId = (payload as { requestId: string }).requestId;
    if (event === "camera-stop-recording" && answer) {
      setTimeout(() => fake.push("camera-recording-saved", answer(requestId)), 100);
    }
    return null;
  };
}

async function outcome(timeoutMs?: number): Promise<string> {
  const done = stopCameraRecording(timeoutMs).then(
    () => "saved",
    (error: Error) => `failed: ${error.message}`,
  );
  await vi.advanceTimersByTimeAsync(7000);
  return done;
}

describe("stopCameraRecording", () => {
  it.each([
    ["no camera window is open", () => fake.answer("is_camera_window_open", () => false), "saved", 0],
    ["the open-window query fails", () => fake.answer("is_camera_window_open", () => Promise.reject("gone")), "saved", 0],
    ["the camera saves its recording", () => cameraAnswers((requestId) => ({ requestId, saved: true })), "saved", 1],
    ["the camera reports a failure", () => cameraAnswers((requestId) => ({ requestId, saved: false, error: "disk full" })), "failed: disk full", 1],
    ["the camera reports no data without a reason", () => cameraAnswers((requestId) => ({ requestId, saved: false })), "failed: Camera recording did not produce saved data", 1],
    ["only another request is answered", () => cameraAnswers(() => ({ requestId: "camera-stop-1-other", saved: true })), "failed: Camera recording did not finish saving within 6000ms", 1],
    ["the camera never answers", () => cameraAnswers(null), "failed: Camera recording did not finish saving within 6000ms", 1],
  ])("when %s: %s", async (_, arrange, expected, requests) => {
    arrange();
    expect(await outcome()).toBe(expected);
    expect(fake.emitted.filter((e) => e.event === "camera-stop-recording")).toHaveLength(requests);
    expect(vi.getTimerCount()).toBe(0);
    expect(fake.listenerCount("camera-recording-saved")).toBe(0);
  });

  it("makes request ids of the time and a base-36 fraction", () => {
    expect(cameraStopRequestId(1700000000000, 0.5)).toBe("camera-stop-1700000000000-i");
    expect(cameraStopRequestId()).toMatch(/^camera-stop-\d+-[0-9a-z]+$/);
  });
});
