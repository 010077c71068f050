import { cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import ModeRouter from "./ModeRouter";
import { parsePageQuery } from "../startup/page_query";
import { installFakeBridge, removeFakeBridge } from "../test_support/fake_bridge";

function contextMenuPrevented(): boolean {
  const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
  document.body.dispatchEvent(event);
  return event.defaultPrevented;
}

async function shownScreen(search: string): Promise<string | null> {
  const { container } = render(<ModeRouter query={parsePageQuery(search)} />);
  const shown = await waitFor(
    () => {
      const element = container.querySelector("[data-screen]");
      if (!element) throw new Error("no screen yet");
      return element;
    },
    { timeout: 10_000 },
  );
  return shown.getAttribute("data-screen");
}

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

describe("ModeRouter", () => {
  it.each([
    ["", "main"],
    ["?mode=settings&section=transcription", "settings"],
    ["?mode=camera", "camera"],
    ["?mode=crop", "crop"],
    ["?mode=overlay&x=0&y=0&w=1920&h=1080&index=0", "overlay"],
    ["?mode=recording-control", "recording-control"],
    ["?mode=unknown", "main"],
    ["?mode=main", "main"],
  ])("%s shows the %s screen", async (search, expected) => {
    expect(await shownScreen(search)).toBe(expected);
  });

  it("blocks the context menu inside the shell only, for as long as it is shown", async () => {
    const outside = render(<ModeRouter query={parsePageQuery("?mode=camera")} />);
    await waitFor(() => expect(document.querySelector("[data-screen=camera]")).not.toBeNull(), { timeout: 10_000 });
    expect(contextMenuPrevented()).toBe(false);
    outside.unmount();

    installFakeBridge();
    const inside = render(<ModeRouter query={parsePageQuery("?mode=camera")} />);
    await waitFor(() => expect(document.querySelector("[data-screen=camera]")).not.toBeNull(), { timeout: 10_000 });
    expect(contextMenuPrevented()).toBe(true);
    inside.unmount();
    expect(contextMenuPrevented()).toBe(false);
  });
});
