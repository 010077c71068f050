import { afterEach, describe, expect, it, vi } from "vitest";
import { showOverlayBackdrop } from "./overlay_backdrop";

afterEach(() => {
  delete window.__PENNYVALE__;
  document.documentElement.removeAttribute("style");
});

function with_bridge(answer: unknown) {
  const invoke = vi.fn(() => Promise.resolve(answer));
  window.__PENNYVALE__ = { invoke, label: "overlay_monitor_0" } as unknown as NonNullable<Window["__PENNYVALE__"]>;
  return invoke;
}

describe("overlay backdrop", () => {
  it("shows the program's picture under an overlay page", async () => {
    const invoke = with_bridge("pv://localhost/__pv_backdrop__/3");
    expect(await showOverlayBackdrop("overlay")).toBe(true);
    expect(invoke).toHaveBeenCalledWith("plugin:window|backdrop");
    expect(document.documentElement.style.backgroundImage).toContain("pv://localhost/__pv_backdrop__/3");
  });

  it.each([
    ["a composited screen", "overlay", null],
    ["another page", "settings", "pv://localhost/__pv_backdrop__/1"],
  ])("leaves the page transparent on %s", async (_name, mode, answer) => {
    with_bridge(answer);
    expect(await showOverlayBackdrop(mode as string)).toBe(false);
    expect(document.documentElement.style.background).toBe("");
  });
});
