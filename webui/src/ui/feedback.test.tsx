import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { FeedbackHost } from "./FeedbackHost";
import { askConfirm, showFeedback } from "./feedback";

afterEach(cleanup);

describe("feedback host", () => {
  it("shows the latest feedback text, and its close button empties it", () => {
    render(<FeedbackHost />);
    act(() => showFeedback("first"));
    act(() => showFeedback("second"));
    expect(screen.getByRole("alert").textContent).toContain("second");
    fireEvent.click(screen.getByLabelText("Close"));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("resolves the older confirm false as soon as a newer one opens", async () => {
    render(<FeedbackHost />);
    let first!: Promise<boolean>;
    let second!: Promise<boolean>;
    act(() => {
      first = askConfirm("Delete A?");
    });
    act(() => {
      second = askConfirm("Delete B?");
    });
    await expect(first).resolves.toBe(false);
    expect(screen.getByRole("dialog").textContent).toContain("Delete B?");
    expect(document.activeElement?.textContent).toBe("Cancel");
    fireEvent.click(screen.getByText("Confirm"));
    await expect(second).resolves.toBe(true);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("treats Escape as Cancel and a host that goes away as false", async () => {
    const { unmount } = render(<FeedbackHost />);
    let escaped!: Promise<boolean>;
    act(() => {
      escaped = askConfirm("Leave?");
    });
    fireEvent.keyDown(window, { key: "Escape" });
    await expect(escaped).resolves.toBe(false);
    let orphan!: Promise<boolean>;
    act(() => {
      orphan = askConfirm("Still there?");
    });
    unmount();
    await expect(orphan).resolves.toBe(false);
  });
});
