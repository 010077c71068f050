import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { normaliseLocale, type LocaleCode } from "./languages";
import { translate, type Translate } from "./lookup";

// Local storage key of the chosen locale, shared by every window of the program (same origin).
export const LOCALE_STORAGE_KEY = "vs_locale";
// Window-local event that tells this window's provider the locale changed.
export const LOCALE_CHANGE_EVENT = "vs-locale-change";

export interface UiStringsValue {
  t: Translate;
  locale: LocaleCode;
  setLocale: (code: string) => void;
}

const english: UiStringsValue = {
  t: (key, params) => translate("en", key, params),
  locale: "en",
  setLocale: () => {},
};

const UiStringsContext = createContext<UiStringsValue>(english);

function read_stored_locale(): string | null {
  try {
    return window.localStorage.getItem(LOCALE_STORAGE_KEY);
  } catch {
    return null;
  }
}

// The stored choice, or before any choice the webview's first preferred language.
export function initial_locale(): LocaleCode {
  const stored = read_stored_locale();
  if (stored) return normaliseLocale(stored);
  const preferred = navigator.languages && navigator.languages.length > 0 ? navigator.languages[0] : navigator.language;
  return normaliseLocale(preferred);
}

// Stores the code for all windows, then switches this one (other windows follow through the storage event).
export function setLocale(code: string): void {
  try {
    window.localStorage.setItem(LOCALE_STORAGE_KEY, code);
  } catch {
    // Storage refused (private mode, quota): the switch still applies to this window.
  }
  window.dispatchEvent(new CustomEvent(LOCALE_CHANGE_EVENT, { detail: code }));
}

export function UiStrings({ children }: { children: ReactNode }) {
  const [locale, set_current] = useState<LocaleCode>(initial_locale);

  useEffect(() => {
    document.documentElement.lang = locale;
  }, [locale]);

  useEffect(() => {
    const on_change = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      set_current(normaliseLocale(typeof detail === "string" && detail ? detail : read_stored_locale()));
    };
    const on_storage = (event: StorageEvent) => {
      if (event.key === LOCALE_STORAGE_KEY) set_current(normaliseLocale(event.newValue));
    };
    window.addEventListener(LOCALE_CHANGE_EVENT, on_change);
    window.addEventListener("storage", on_storage);
    return () => {
      window.removeEventListener(LOCALE_CHANGE_EVENT, on_change);
      window.removeEventListener("storage", on_storage);
    };
  }, []);

  const t = useCallback<Translate>((key, params) => translate(locale, key, params), [locale]);
  const value = useMemo(() => ({ t, locale, setLocale }), [t, locale]);
  return <UiStringsContext.Provider value={value}>{children}</UiStringsContext.Provider>;
}

export function useUiStrings(): UiStringsValue {
  return useContext(UiStringsContext);
}
