import { en } from "./tables/en";
import { zhCn } from "./tables/zh_cn";
import { zhTw } from "./tables/zh_tw";
import { ja } from "./tables/ja";
import { ko } from "./tables/ko";
import { es } from "./tables/es";
import { fr } from "./tables/fr";
import { de } from "./tables/de";
import { ptBr } from "./tables/pt_br";
import type { TextTable } from "./table_type";

export type LocaleCode = "en" | "zh-CN" | "zh-TW" | "ja" | "ko" | "es" | "fr" | "de" | "pt-BR";

export interface Language {
  code: LocaleCode;
  // The language's own name, as the settings window lists it.
  name: string;
  table: TextTable;
}

// In the order of the settings window's list; the locale guess also walks it in this order.
export const LANGUAGES: readonly Language[] = [
  { code: "en", name: "English", table: en },
  { code: "zh-CN", name: "简体中文", table: zhCn },
  { code: "zh-TW", name: "繁體中文", table: zhTw },
  { code: "ja", name: "日本語", table: ja },
  { code: "ko", name: "한국어", table: ko },
  { code: "es", name: "Español", table: es },
  { code: "fr", name: "Français", table: fr },
  { code: "de", name: "Deutsch", table: de },
  { code: "pt-BR", name: "Português (Brasil)", table: ptBr },
];

export function tableFor(code: LocaleCode): TextTable {
  return LANGUAGES.find((language) => language.code === code)?.table ?? en;
}

// Maps any language tag (or nothing) to one of the nine codes.
export function normaliseLocale(value: string | null | undefined): LocaleCode {
  const text = (value ?? "").replace("_", "-").toLowerCase();
  if (text === "zh-tw" || text === "zh-hk" || text === "zh-mo") return "zh-TW";
  if (text.startsWith("zh")) return "zh-CN";
  if (text.startsWith("pt")) return "pt-BR";
  for (const { code } of LANGUAGES) {
    const lower = code.toLowerCase();
    if (text === lower || text.startsWith(lower + "-")) return code;
  }
  return "en";
}
