import { describe, expect, it } from "vitest";
import { editorKeyAction, type KeyPress } from "./keyboard";

function press(key: string, fields: Partial<KeyPress> = {}): KeyPress {
  return { key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, repeat: false, isComposing: false, defaultPrevented: false, target: document.body, ...fields };
}

function element(html: string, selector: string): Element {
  const host = document.createElement("div");
  host.innerHTML = html;
  document.body.replaceChildren();
  document.body.append(host);
  return host.querySelector(selector)!;
}

describe("editor keys", () => {
  it.each([
    ["Ctrl+Z", press("z", { ctrlKey: true }), "undo"],
    ["Cmd+Z", press("Z", { metaKey: true }), "undo"],
    ["Ctrl+Shift+Z", press("Z", { ctrlKey: true, shiftKey: true }), "redo"],
    ["Ctrl+B", press("b", { ctrlKey: true }), "cut"],
    ["Ctrl+Shift+B", press("B", { ctrlKey: true, shiftKey: true }), null],
    ["a repeated Ctrl+Z", press("z", { ctrlKey: true, repeat: true }), null],
    ["Space", press(" "), "toggle-play"],
    ["a repeated Space", press(" ", { repeat: true }), null],
    ["Left", press("ArrowLeft"), "back"],
    ["Right", press("ArrowRight"), "forward"],
    ["Shift+Right", press("ArrowRight", { shiftKey: true }), null],
    ["Alt+Left", press("ArrowLeft", { altKey: true }), null],
    ["a key already handled", press(" ", { defaultPrevented: true }), null],
    ["a key while composing", press(" ", { isComposing: true }), null],
    ["a letter", press("x"), null],
  ])("%s", (_, key, expected) => {
    expect(editorKeyAction(key)).toBe(expected);
  });

  it.each([
    ["a text field", "<input id=t>", "#t"],
    ["a text area", "<textarea id=t></textarea>", "#t"],
    ["a selection list", "<select id=t></select>", "#t"],
    ["an element inside a dialog", "<dialog open><span id=t>x</span></dialog>", "#t"],
    ["a dialog role", "<div role=dialog><b id=t>x</b></div>", "#t"],
    ["a slider", "<div role=slider id=t></div>", "#t"],
    ["an editable element", "<div contenteditable=true id=t></div>", "#t"],
  ])("does nothing in %s, with or without Ctrl", (_, html, selector) => {
    const target = element(html, selector);
    expect(editorKeyAction(press(" ", { target }))).toBeNull();
    expect(editorKeyAction(press("z", { target, ctrlKey: true }))).toBeNull();
  });

  it("lets Ctrl shortcuts through on a button but not Space, and a non-editable element is no field", () => {
    const button = element("<button id=b>x</button>", "#b");
    expect(editorKeyAction(press(" ", { target: button }))).toBeNull();
    expect(editorKeyAction(press("b", { target: button, ctrlKey: true }))).toBe("cut");
    const menu = element("<div role=menu id=m></div>", "#m");
    expect(editorKeyAction(press("ArrowLeft", { target: menu }))).toBeNull();
    const plain = element("<div contenteditable=false id=p></div>", "#p");
    expect(editorKeyAction(press(" ", { target: plain }))).toBe("toggle-play");
  });
});
