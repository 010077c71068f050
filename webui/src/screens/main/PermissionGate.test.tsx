import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PermissionGate } from "./PermissionGate";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../../test_support/fake_bridge";

let fake: FakeBridge;
let probeFails: boolean;

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  fake = installFakeBridge();
  probeFails = true;
  fake.answer("get_permission_status", () => ({ screen_recording: true, accessibility: true }));
  fake.answer("get_displays", () => (probeFails ? Promise.reject("no X") : []));
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  removeFakeBridge();
});

const ops = () => fake.windowOps.map(({ op, args }) => (args.length ? `${op}(${args.join(",")})` : op));

describe("permission gate", () => {
  it("shows at 760 x 600 while the display probe fails, and Continue returns to the 960 x 120 toolbar", async () => {
    render(
      <PermissionGate>
        <div data-screen="toolbar" />
      </PermissionGate>,
    );
    await screen.findByText("Welcome to Pennyvale");
    await waitFor(() => expect(ops()).toEqual(["setAlwaysOnTop(false)", "setResizable(true)", "setSize(760,600)", "center"]));
    expect(screen.getByText("Allow Access")).toBeTruthy();

    probeFails = false;
    await act(async () => window.dispatchEvent(new Event("focus")));
    await screen.findByText("Continue to Pennyvale");
    expect(screen.getAllByText(/Allowed/)).toHaveLength(2);
    fireEvent.click(screen.getByText("Continue to Pennyvale"));
    await waitFor(() => expect(document.querySelector("[data-screen=toolbar]")).not.toBeNull());
    expect(ops().at(-1)).toBe("setSize(960,120)");
  });

  it("is never shown when every check passes", async () => {
    probeFails = false;
    render(
      <PermissionGate>
        <div data-screen="toolbar" />
      </PermissionGate>,
    );
    await waitFor(() => expect(document.querySelector("[data-screen=toolbar]")).not.toBeNull());
    expect(fake.windowOps).toEqual([]);
  });
});
