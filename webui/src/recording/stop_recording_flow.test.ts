import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { stopRecordingFlow } from "./stop_recording_flow";
import { translate } from "../i18n/lookup";
import type { LocaleCode } from "../i18n/languages";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../test_support/fake_bridge";

let fake: FakeBridge;
// What the flow did, in order: the commands it sent, the texts it told, the window's own steps.
let steps: string[];

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  fake = installFakeBridge("main");
  steps = [];
  for (const command of ["stop_recording", "close_camera_window"]) {
    fake.answer(command, () => {
      steps.push(command);
      return null;
    });
  }
  fake.answer("is_camera_window_open", () => false);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  removeFakeBridge();
});

async function stop(locale: LocaleCode = "en"): Promise<boolean> {
  const done = stopRecordingFlow({
    t: (key, params) => translate(locale, key, params),
    tell: (message) => void steps.push(`tell: ${message}`),
    stopped: async () => void steps.push("stopped"),
    failed: async () => void steps.push("failed"),
  });
  await vi.advanceTimersByTimeAsync(7000);
  return done;
}

describe("the recording's stop", () => {
  it("stops, closes the camera window, then runs the window's steps", async () => {
    expect(await stop()).toBe(true);
    expect(steps).toEqual(["stop_recording", "close_camera_window", "stopped"]);
  });

  it.each<[LocaleCode, string]>([
    ["en", "Unable to finish recording: disk gone"],
    ["de", "Aufnahme konnte nicht abgeschlossen werden: disk gone"],
    ["ja", "録画を終了できません: disk gone"],
  ])("a failed stop in %s runs the window's failure steps, then tells %s", async (locale, text) => {
    fake.answer("stop_recording", () => Promise.reject("disk gone"));
    expect(await stop(locale)).toBe(false);
    expect(steps).toEqual(["failed", `tell: ${text}`]);
  });

  it("a camera that never answers is told after the recording stopped, before the window's steps", async () => {
    fake.answer("is_camera_window_open", () => true);
    expect(await stop("fr")).toBe(true);
    expect(steps).toEqual([
      "stop_recording",
      "close_camera_window",
      "tell: Enregistrement de l’écran sauvegardé, mais l’enregistrement de la caméra a échoué : Camera recording did not finish saving within 6000ms",
      "stopped",
    ]);
  });
});
