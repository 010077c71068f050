import { afterEach, describe, expect, it, vi } from "vitest";
import { overlayHasPicture } from "./overlay_backdrop";

afterEach(() => {
  delete window.__PENNYVALE__;
});

function with_bridge(answer: () => Promise<unknown>) {
  const invoke = vi.fn(answer);
  window.__PENNYVALE__ = { invoke, label: "overlay_monitor_0" } as unknown as NonNullable<Window["__PENNYVALE__"]>;
  return invoke;
}

describe("overlay picture", () => {
  it("asks the window whether it draws a picture under the overlay page", async () => {
    const invoke = with_bridge(() => Promise.resolve(true));
    expect(await overlayHasPicture("overlay")).toBe(true);
    expect(invoke).toHaveBeenCalledWith("plugin:window|backdrop");
    // The page itself stays transparent: the picture is the window's.
    expect(document.documentElement.style.background).toBe("");
  });

  it.each([
    ["a composited screen", "overlay", () => Promise.resolve(false)],
    ["a failed call", "overlay", () => Promise.reject(new Error("no window"))],
    ["another page", "settings", () => Promise.resolve(true)],
  ])("has none on %s", async (_name, mode, answer) => {
    with_bridge(answer);
    expect(await overlayHasPicture(mode)).toBe(false);
  });
});
