import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { WindowListPicker, type WindowListPickerProps } from "./WindowListPicker";
import { windowInfo } from "../../test_support/records";

afterEach(cleanup);

function picker(fields: Partial<WindowListPickerProps> = {}) {
  const props: WindowListPickerProps = {
    windows: [windowInfo(1, { app_name: "Editor", title: "notes.txt", bundle_id: "com.example.Code" }), windowInfo(2, { app_name: "Browser", title: "News" })],
    selected: null,
    onSelect: vi.fn(),
    onStart: vi.fn(),
    onRefresh: vi.fn(),
    onCancel: vi.fn(),
    isStarting: false,
    isLoading: false,
    ...fields,
  };
  render(<WindowListPicker {...props} />);
  return props;
}

describe("window list picker", () => {
  it.each([
    ["loading", { isLoading: true }, "Loading windows..."],
    ["no windows", { windows: [] }, "No recordable windows found"],
  ])("%s", (_, fields, text) => {
    picker(fields);
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("counts the windows, finds one by its bundle id alone, and starts the first by default", () => {
    const props = picker();
    expect(screen.getByText("2 recordable windows")).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText("Search app or window title"), { target: { value: "code" } });
    expect(document.querySelectorAll("[data-window]").length).toBe(1);
    fireEvent.change(screen.getByPlaceholderText("Search app or window title"), { target: { value: "zzz" } });
    expect(screen.getByText("No matching windows")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Start Recording" }));
    expect(props.onStart).toHaveBeenCalledWith(props.windows[0]);
  });

  it("one window is counted in the singular", () => {
    picker({ windows: [windowInfo(3)] });
    expect(screen.getByText("1 recordable window")).toBeTruthy();
  });
});
