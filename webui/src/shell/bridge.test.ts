import { afterEach, describe, expect, it } from "vitest";
import { currentWindow, emit, invoke, isInsideShell, listen, listenWhile, openFolderDialog } from "./bridge";
import { installFakeBridge, removeFakeBridge } from "../test_support/fake_bridge";

const settled = () => new Promise((done) => setTimeout(done, 0));

afterEach(() => removeFakeBridge());

describe("bridge outside the program", () => {
  it.each([
    ["invoke", () => invoke("get_displays")],
    ["listen", () => listen("camera-closed", () => {})],
    ["emit", () => emit("camera-recorder-ready")],
    ["a window operation", () => currentWindow().show()],
    ["the folder dialog", () => openFolderDialog()],
  ])("%s rejects instead of throwing", async (_, call) => {
    expect(isInsideShell()).toBe(false);
    await expect(call()).rejects.toThrow("The program's bridge is not available in this page");
  });

  it("the window is the main window's stand-in", () => {
    expect(currentWindow().label).toBe("main");
  });
});

describe("bridge inside the program", () => {
  it("passes arguments through and defaults them to an empty object", async () => {
    const fake = installFakeBridge();
    fake.answer("path_exists", (args) => args.path === "/p");
    fake.answer("get_displays", () => []);
    await expect(invoke("path_exists", { path: "/p" })).resolves.toBe(true);
    await expect(invoke("get_displays")).resolves.toEqual([]);
    expect(fake.invokes).toEqual([
      { command: "path_exists", args: { path: "/p" } },
      { command: "get_displays", args: {} },
    ]);
  });

  it("emits a page event without payload as null", async () => {
    const fake = installFakeBridge();
    await emit("recording-finalization-failed");
    await emit("camera-stop-recording", { requestId: "r" });
    expect(fake.emitted).toEqual([
      { event: "recording-finalization-failed", payload: null },
      { event: "camera-stop-recording", payload: { requestId: "r" } },
    ]);
  });

  it("listenWhile undoes a registration that completes after the caller went away", async () => {
    const fake = installFakeBridge();
    const seen: unknown[] = [];
    const stopEarly = listenWhile("recording-started", (event) => seen.push(["early", event.payload]));
    stopEarly();
    const stopLate = listenWhile("recording-started", (event) => seen.push(["late", event.payload]));
    await settled();
    fake.push("recording-started", "/a");
    stopLate();
    fake.push("recording-started", "/b");
    expect(seen).toEqual([["late", "/a"]]);
  });

  it("the window is the one the shell injected", () => {
    const fake = installFakeBridge("settings");
    expect(currentWindow()).toBe(fake.bridge.currentWindow);
    expect(currentWindow().label).toBe("settings");
  });
});
