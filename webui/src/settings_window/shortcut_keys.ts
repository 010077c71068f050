// A key press in the page as the shortcut text the back end reads ("Ctrl+Alt+Shift+P"): the modifiers held,
// then the key by its place on the keyboard (so a layout or Shift does not change the letter). Null while only
// modifiers are down, and for keys a shortcut cannot end with.
export interface ShortcutKeyEvent {
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const NAMED: Record<string, string> = {
  Space: "Space",
  Enter: "Enter",
  Tab: "Tab",
  Backspace: "Backspace",
  Insert: "Insert",
  Delete: "Delete",
  Home: "Home",
  End: "End",
  PageUp: "PageUp",
  PageDown: "PageDown",
  ArrowLeft: "Left",
  ArrowUp: "Up",
  ArrowRight: "Right",
  ArrowDown: "Down",
};

function keyName(code: string): string | null {
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1];
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1];
  const fkey = /^F([1-9]|1[0-2])$/.exec(code);
  if (fkey) return code;
  return NAMED[code] ?? null;
}

export function shortcutFromKeyEvent(event: ShortcutKeyEvent): string | null {
  const key = keyName(event.code);
  if (key === null) return null;
  const parts: string[] = [];
  if (event.ctrlKey) parts.push("Ctrl");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  if (event.metaKey) parts.push("Super");
  return [...parts, key].join("+");
}
