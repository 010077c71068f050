// The language the recogniser is told the speech is in: "auto" lets it detect the language itself, otherwise
// one of the codes it knows. Before the user picks one it is the interface's language; the pick is kept for
// every project and window.
import { useUiStrings } from "../i18n/UiStrings";
import type { LocaleCode } from "../i18n/languages";
import { storedSetting, useStoredSetting } from "../settings/stored_setting";

export const AUTO_DETECT = "auto";

// The interface's languages as the recogniser names them, each in its own name.
export const SPOKEN_LANGUAGES: readonly { code: string; name: string }[] = [
  { code: "en", name: "English" },
  { code: "zh", name: "中文" },
  { code: "ja", name: "日本語" },
  { code: "ko", name: "한국어" },
  { code: "es", name: "Español" },
  { code: "fr", name: "Français" },
  { code: "de", name: "Deutsch" },
  { code: "pt", name: "Português" },
];

const known = (code: string) => code === AUTO_DETECT || SPOKEN_LANGUAGES.some((language) => language.code === code);

// The user's pick, or null before there is one.
export const spokenLanguageSetting = storedSetting<string | null>({
  key: "vs_transcription_language",
  changeEvent: "vs-transcription-language-change",
  parse: (text) => (text && known(text) ? text : null),
  serialize: (code) => code ?? "",
});

// zh-CN and zh-TW speak "zh", pt-BR "pt"; a language the list lacks leaves the detection to the recogniser.
export function spokenLanguageOf(locale: LocaleCode): string {
  const code = locale.split("-")[0]!;
  return known(code) ? code : AUTO_DETECT;
}

export function useSpokenLanguage(): [string, (code: string) => void] {
  const { locale } = useUiStrings();
  const chosen = useStoredSetting(spokenLanguageSetting);
  return [chosen ?? spokenLanguageOf(locale), (code) => spokenLanguageSetting.set(code)];
}
