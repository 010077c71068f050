import type { TextKey } from "./tables/en";

// A language's table: any subset of the English keys; a missing or empty text falls back to English.
export type TextTable = Partial<Record<TextKey, string>>;
