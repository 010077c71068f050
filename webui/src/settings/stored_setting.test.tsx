import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { storedSetting, useStoredSetting } from "./stored_setting";
import { uiSettings } from "./ui_settings";

const counter = () =>
  storedSetting<number>({
    key: "test_count",
    changeEvent: "test-count-change",
    parse: (text) => (text === null ? 0 : Number(text) || 0),
    serialize: (value) => String(value),
  });

function Probe({ setting }: { setting: ReturnType<typeof counter> }) {
  return <span data-testid="value">{useStoredSetting(setting)}</span>;
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  window.localStorage.clear();
});

describe("stored setting", () => {
  it("reads storage while nobody listens, so a value stored behind its back is seen", () => {
    const setting = counter();
    expect(setting.get()).toBe(0);
    window.localStorage.setItem("test_count", "4");
    expect(setting.get()).toBe(4);
  });

  it("keeps one value object while the stored text stays the same", () => {
    window.localStorage.setItem(uiSettings.key, '{"autoZoom":false}');
    const unsubscribe = uiSettings.subscribe(() => {});
    expect(uiSettings.get()).toBe(uiSettings.get());
    unsubscribe();
  });

  it.each([
    ["this window's set", () => counter().set(3), 3],
    ["another window's change", () => window.dispatchEvent(new StorageEvent("storage", { key: "test_count", newValue: "5" })), 5],
    ["a cleared storage", () => window.dispatchEvent(new StorageEvent("storage", { key: null })), 0],
    [
      "this window's change event without a value (re-read)",
      () => {
        window.localStorage.setItem("test_count", "8");
        window.dispatchEvent(new CustomEvent("test-count-change"));
      },
      8,
    ],
  ])("follows %s", (_, change, expected) => {
    window.localStorage.setItem("test_count", "1");
    const setting = counter();
    render(<Probe setting={setting} />);
    expect(screen.getByTestId("value").textContent).toBe("1");
    act(change);
    expect(screen.getByTestId("value").textContent).toBe(String(expected));
  });

  it("ignores another key's change", () => {
    const setting = counter();
    const listener = vi.fn();
    setting.subscribe(listener);
    window.dispatchEvent(new StorageEvent("storage", { key: "vs_locale", newValue: "9" }));
    expect(listener).not.toHaveBeenCalled();
    expect(setting.get()).toBe(0);
  });

  it("still switches this window when storage refuses the value", () => {
    const setting = counter();
    render(<Probe setting={setting} />);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    act(() => setting.set(6));
    expect(screen.getByTestId("value").textContent).toBe("6");
    expect(window.localStorage.getItem("test_count")).toBeNull();
  });

  it("stops listening when the last subscriber leaves", () => {
    const setting = counter();
    const listener = vi.fn();
    const unsubscribe = setting.subscribe(listener);
    unsubscribe();
    window.dispatchEvent(new StorageEvent("storage", { key: "test_count", newValue: "2" }));
    expect(listener).not.toHaveBeenCalled();
  });
});
