// The editor's keys: what a key press means, or nothing when it belongs to a field, a dialog or a control.
export type EditorKeyAction = "undo" | "redo" | "cut" | "toggle-play" | "back" | "forward";

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  repeat: boolean;
  isComposing: boolean;
  defaultPrevented: boolean;
  target: EventTarget | null;
}

const TEXT_TAGS = new Set(["INPUT", "TEXTAREA", "SELECT", "DIALOG"]);
const TEXT_ROLES = new Set(["slider", "dialog"]);
const CONTROL_ROLES = new Set(["button", "menu"]);

function isElement(target: EventTarget | null): target is Element {
  return typeof Element !== "undefined" && target instanceof Element;
}

// Inside a text field, text area, selection list, dialog, editable element (unless marked not editable) or slider.
function inFieldOrDialog(target: EventTarget | null): boolean {
  if (!isElement(target)) return false;
  for (let node: Element | null = target; node; node = node.parentElement) {
    if (TEXT_TAGS.has(node.tagName)) return true;
    const role = node.getAttribute("role");
    if (role && TEXT_ROLES.has(role)) return true;
    const editable = node.getAttribute("contenteditable");
    if (editable !== null && editable !== "false") return true;
  }
  return false;
}

function onControl(target: EventTarget | null): boolean {
  if (!isElement(target)) return false;
  if (target.tagName === "BUTTON" || target.tagName === "A") return true;
  const role = target.getAttribute("role");
  return role !== null && CONTROL_ROLES.has(role);
}

export function editorKeyAction(press: KeyPress): EditorKeyAction | null {
  if (press.defaultPrevented || press.isComposing || press.altKey) return null;
  if (inFieldOrDialog(press.target)) return null;
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;
  if (press.ctrlKey || press.metaKey) {
    if (press.repeat) return null;
    if (key === "z") return press.shiftKey ? "redo" : "undo";
    if (key === "b" && !press.shiftKey) return "cut";
    return null;
  }
  if (press.shiftKey || onControl(press.target)) return null;
  if (key === " " && !press.repeat) return "toggle-play";
  if (key === "ArrowLeft") return "back";
  if (key === "ArrowRight") return "forward";
  return null;
}
