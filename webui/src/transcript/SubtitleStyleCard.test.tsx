import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SubtitleStyleCard, type SubtitleStyle } from "./SubtitleStyleCard";
import { newExportState } from "../editor/export_state";

afterEach(cleanup);

function show(over: Partial<SubtitleStyle> = {}) {
  const style = { ...newExportState(10).subtitles, ...over };
  const onChange = vi.fn();
  render(<SubtitleStyleCard style={style} onChange={onChange} />);
  const last = () => onChange.mock.calls.at(-1)?.[0] as SubtitleStyle;
  return { style, onChange, last };
}

const pressed = (name: string) => screen.getByRole("button", { name }).getAttribute("aria-pressed");

describe("subtitle style card", () => {
  it("draws each preset's sample in its own look and marks the chosen one", () => {
    const { last, style } = show({ preset: "boxed" });
    for (const id of ["clean", "outline", "boxed"]) {
      expect(screen.getByTestId(`subtitle-preset-${id}`).textContent).toContain("字幕");
    }
    expect([pressed("Clean"), pressed("Outline"), pressed("Boxed")]).toEqual(["false", "false", "true"]);
    const sample = (id: string) => screen.getByTestId(`subtitle-preset-${id}`).querySelector("span[aria-hidden]") as HTMLElement;
    expect(sample("boxed").style.background).toContain("rgba(10, 10, 13, 0.82)");
    expect(sample("clean").style.textShadow).toBe("0 2px 10px rgba(0, 0, 0, 0.92)");
    expect(sample("outline").style.position).toBe("");
    fireEvent.click(screen.getByRole("button", { name: "Clean" }));
    expect(last()).toEqual({ ...style, preset: "clean" });
  });

  it.each([
    ["Serif", { fontFamily: "serif" }],
    ["Medium", { fontWeight: 500 }],
    ["Heavy", { fontWeight: 900 }],
    ["3", { maxLines: 3 }],
    ["#69E6FF", { color: "#69E6FF" }],
  ] as const)("%s sets %o and keeps the rest", (name, change) => {
    const { last, style } = show();
    fireEvent.click(screen.getByRole("button", { name }));
    expect(last()).toEqual({ ...style, ...change });
  });

  it("compares the colour upper-cased and stores the picker's colour upper-cased", () => {
    const { last } = show({ color: "#ffe66d" });
    expect(pressed("#FFE66D")).toBe("true");
    expect(pressed("#FFFFFF")).toBe("false");
    const picker = screen.getByLabelText("Text color", { selector: "input" }) as HTMLInputElement;
    expect(picker.value).toBe("#ffe66d");
    fireEvent.input(picker, { target: { value: "#a1b2c3" } });
    expect(last().color).toBe("#A1B2C3");
  });

  it("turns the subtitles off with its switch", () => {
    const { last } = show();
    const toggle = screen.getByRole("switch", { name: "Subtitle style" });
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(toggle);
    expect(last().enabled).toBe(false);
  });

  it.each([
    ["Text size", { fontSize: 52 }, { min: "36", max: "72", step: "2" }, "52", "60", { fontSize: 60 }],
    ["Vertical position", { position: 0.84 }, { min: "0.62", max: "0.9", step: "0.01" }, "84%", "0.7", { position: 0.7 }],
  ] as const)("the %s slider", (label, stored, range, shown, moved, change) => {
    const { last } = show(stored);
    const input = screen.getByRole("slider", { name: label }) as HTMLInputElement;
    expect({ min: input.min, max: input.max, step: input.step }).toEqual(range);
    expect(input.closest("label")?.textContent).toContain(shown);
    fireEvent.change(input, { target: { value: moved } });
    expect(last()).toMatchObject(change);
  });

  it("shows a stored size below the slider's range as it is", () => {
    show({ fontSize: 30.4 });
    expect(screen.getByTestId("subtitle-fontSize-value").textContent).toBe("30");
    expect(Number((screen.getByRole("slider", { name: "Text size" }) as HTMLInputElement).value)).toBe(36);
  });

  it("keeps the finer typography behind Advanced", () => {
    const { last } = show({ lineHeight: 1.18, letterSpacing: 0.05, maxWidth: 0.86 });
    expect(screen.queryByTestId("subtitle-advanced")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Advanced typography/ }));
    expect(screen.getByRole("button", { name: /Advanced typography/ }).getAttribute("aria-expanded")).toBe("true");
    const ranges = ["Line height", "Letter spacing", "Text width"].map((name) => {
      const input = screen.getByRole("slider", { name }) as HTMLInputElement;
      return [input.min, input.max, input.step, input.closest("label")?.textContent];
    });
    expect(ranges).toEqual([
      ["0.9", "1.6", "0.05", "Line height1.18"],
      ["-0.04", "0.2", "0.01", "Letter spacing0.05em"],
      ["0.55", "0.94", "0.01", "Text width86%"],
    ]);
    fireEvent.change(screen.getByRole("slider", { name: "Letter spacing" }), { target: { value: "-0.03" } });
    expect(last().letterSpacing).toBe(-0.03);
  });
});
