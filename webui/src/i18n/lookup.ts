import { en, type TextKey } from "./tables/en";
import { tableFor, type LocaleCode } from "./languages";

export type TextParams = Record<string, string | number | boolean | null | undefined>;

// The text of `key` in the locale's table, else English, else the key itself; then every parameter
// replaces every `{name}` of its name. Placeholders without a parameter stay as they are.
export function translate(locale: LocaleCode, key: TextKey | string, params?: TextParams): string {
  const local = (tableFor(locale) as Record<string, string | undefined>)[key];
  const english = (en as Record<string, string | undefined>)[key];
  let text = local ? local : english ? english : key;
  if (params) {
    for (const [name, value] of Object.entries(params)) {
      text = text.split(`{${name}}`).join(String(value));
    }
  }
  return text;
}

export type Translate = (key: TextKey | string, params?: TextParams) => string;
