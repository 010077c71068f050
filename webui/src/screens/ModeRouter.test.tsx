import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import ModeRouter from "./ModeRouter";

function at(query: string) {
  window.history.replaceState(null, "", `/index.html${query}`);
}

function context_menu_prevented(): boolean {
  const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
  document.body.dispatchEvent(event);
  return event.defaultPrevented;
}

afterEach(() => {
  cleanup();
  delete window.__PENNYVALE__;
  at("");
});

describe("ModeRouter", () => {
  it.each([
    ["", "main"],
    ["?mode=settings", "settings"],
    ["?mode=camera", "camera"],
    ["?mode=crop", "crop"],
    ["?mode=overlay&x=0&y=0&w=1920&h=1080&index=0", "overlay"],
    ["?mode=recording-control", "recording-control"],
    ["?mode=unknown", "main"],
  ])("%s shows the %s screen", (query, screen) => {
    at(query);
    const { container } = render(<ModeRouter />);
    expect(container.querySelector("[data-screen]")?.getAttribute("data-screen")).toBe(screen);
  });

  it("blocks the context menu inside the shell only, for as long as it is shown", () => {
    const outside = render(<ModeRouter />);
    expect(context_menu_prevented()).toBe(false);
    outside.unmount();

    window.__PENNYVALE__ = {
      invoke: async () => null,
      listen: async () => () => {},
      emit: async () => {},
      label: "main",
      assetUrl: (path) => path,
    };
    const inside = render(<ModeRouter />);
    expect(context_menu_prevented()).toBe(true);
    inside.unmount();
    expect(context_menu_prevented()).toBe(false);
  });
});
