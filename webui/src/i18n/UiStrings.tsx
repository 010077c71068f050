import { createContext, useCallback, useContext, useEffect, useMemo, type ReactNode } from "react";
import { normaliseLocale, type LocaleCode } from "./languages";
import { translate, type Translate } from "./lookup";
import { storedSetting, useStoredSetting } from "../settings/stored_setting";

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

function preferredLanguage(): string | undefined {
  return navigator.languages && navigator.languages.length > 0 ? navigator.languages[0] : navigator.language;
}

// The stored choice, or before any choice the webview's first preferred language.
export const localeSetting = storedSetting<LocaleCode>({
  key: LOCALE_STORAGE_KEY,
  changeEvent: LOCALE_CHANGE_EVENT,
  parse: (text) => normaliseLocale(text ? text : preferredLanguage()),
  serialize: (code) => code,
});

export function initialLocale(): LocaleCode {
  return localeSetting.get();
}

// Stores the code for all windows and switches this one (other windows follow through the storage event).
export function setLocale(code: string): void {
  localeSetting.set(normaliseLocale(code));
}

export function UiStrings({ children }: { children: ReactNode }) {
  const locale = useStoredSetting(localeSetting);

  useEffect(() => {
    document.documentElement.lang = locale;
  }, [locale]);

  const t = useCallback<Translate>((key, params) => translate(locale, key, params), [locale]);
  const value = useMemo(() => ({ t, locale, setLocale }), [t, locale]);
  return <UiStringsContext.Provider value={value}>{children}</UiStringsContext.Provider>;
}

export function useUiStrings(): UiStringsValue {
  return useContext(UiStringsContext);
}
