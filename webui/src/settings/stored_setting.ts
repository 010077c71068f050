// A front-end preference kept in webview local storage, which every window of the program shares. A change made
// in this window reaches its subscribers at once (a window event); one made in another window arrives through
// the browser's storage event. Screens read it with `useStoredSetting`.
import { useSyncExternalStore } from "react";

export interface StoredSetting<T> {
  readonly key: string;
  get(): T;
  // Stores the value and tells this window; when storage refuses it, this window still switches.
  set(value: T): void;
  subscribe(listener: () => void): () => void;
}

export interface StoredSettingOptions<T> {
  key: string;
  // The window event that announces a change in this window; its detail is the new stored text.
  changeEvent: string;
  // Any stored text, or null when there is none, gives a value (never throws).
  parse(text: string | null): T;
  serialize(value: T): string;
}

function readStorage(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function storedSetting<T>(options: StoredSettingOptions<T>): StoredSetting<T> {
  const { key, changeEvent, parse, serialize } = options;
  const listeners = new Set<() => void>();
  // The text the value was last parsed from; while nobody listens, every read goes back to storage.
  let text: string | null = null;
  let known = false;
  let value: T | undefined;

  const take = (next: string | null) => {
    if (known && next === text) return false;
    text = next;
    known = true;
    value = parse(next);
    return true;
  };
  const notify = () => listeners.forEach((listener) => listener());

  const onStorage = (event: StorageEvent) => {
    // A null key means the whole storage was cleared.
    if (event.key !== key && event.key !== null) return;
    if (take(event.key === null ? null : event.newValue)) notify();
  };
  const onChange = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    if (take(typeof detail === "string" && detail ? detail : readStorage(key))) notify();
  };

  return {
    key,
    get() {
      if (!known || listeners.size === 0) take(readStorage(key));
      return value as T;
    },
    set(next) {
      const stored = serialize(next);
      try {
        window.localStorage.setItem(key, stored);
      } catch {
        // Private mode or a full quota: the value still applies to this window.
      }
      window.dispatchEvent(new CustomEvent(changeEvent, { detail: stored }));
    },
    subscribe(listener) {
      if (listeners.size === 0) {
        take(readStorage(key));
        window.addEventListener("storage", onStorage);
        window.addEventListener(changeEvent, onChange);
      }
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
        if (listeners.size > 0) return;
        window.removeEventListener("storage", onStorage);
        window.removeEventListener(changeEvent, onChange);
        known = false;
      };
    },
  };
}

// The setting's current value; the component renders again when it changes in any window.
export function useStoredSetting<T>(setting: StoredSetting<T>): T {
  return useSyncExternalStore(setting.subscribe, setting.get);
}
