// The texts a user meets on a page, and the check that each comes from the language's string table: the page
// side collects every visible text node, label, tooltip, placeholder and list option, and every text box whose
// content is wider than the box; the test side takes out of each text what needs no table (names, numbers
// with units, paths, file names, the page's own date words) and the table's texts, and reports what is left.
//
//   const seen = await page.evaluate(collect_visible_texts);            // chromium (playwright)
//   const seen = await app.script("main", VISIBLE_TEXTS_SCRIPT);        // the program (WebDriver)
//   problems.push(...text_problems(seen, "zh-CN", "toolbar", ["Demo"]));
import { LANGUAGES, tableFor, type LocaleCode } from "../../../webui/src/i18n/languages";
import { COLOUR_GRADIENTS, GRADIENT_IMAGES, WALLPAPERS } from "../../../webui/src/appearance/backgrounds";
import { PRESET_SAMPLE } from "../../../webui/src/transcript/SubtitleStyleCard";
import { SPOKEN_LANGUAGES } from "../../../webui/src/transcript/spoken_language";

// Names that stay as they are in every language: the product's, formats and codecs, each language's own name in
// the language lists, the pictures' names and the subtitle styles' sample.
const NAMES = [
  "Pennyvale", "Whisper", "MP4", "GIF", "H.264", "AAC", "FPS",
  ...[...LANGUAGES, ...SPOKEN_LANGUAGES].map((language) => language.name),
  ...[...WALLPAPERS, ...GRADIENT_IMAGES, ...COLOUR_GRADIENTS].map((picture) => picture.id),
  PRESET_SAMPLE,
];
// A number with its unit: 30 FPS, 1.5x, 96px, 465 MB, 1080P, 4K, 5s; a size, 800x600; and a colour's code.
const UNIT = /\d+\s?[x×]\s?\d+|\d(?:[\d.,]*)\s?(?:px|x|s|ms|MB|KB|GB|FPS|fps|p|P|K)\b|#[0-9A-Fa-f]{6}\b/g;

// A key chord as the keyboard's keys are labelled in every language: Ctrl+Alt+Shift+P, Super+F9.
const KEY_CHORD = /\b(?:(?:Ctrl|Alt|Shift|Super)\+)+\w+\b/g;

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
// The table's texts longest first, each as a pattern whose placeholders take any text.
function table_patterns(code: LocaleCode) {
  const texts = Object.values(tableFor(code) as Record<string, string>).filter((text) => text.trim() !== "").sort((a, b) => b.length - a.length);
  const pattern_of = (text: string) => escape(text).replace(/\\\{[a-zA-Z]+\\\}/g, ".+?");
  return { whole: texts.map((text) => new RegExp(`^${pattern_of(text)}$`)), anywhere: texts.map((text) => new RegExp(pattern_of(text), "g")) };
}

// What is left of a text once paths, file names, numbers with units, the names and then the table's texts are
// taken out, part by part between its " · " separators; a text from the table leaves no letter behind.
export function foreign_part(text: string, code: LocaleCode, more_names: string[] = []): string {
  const patterns = { ...table_patterns(code), names: [...NAMES, ...more_names].sort((a, b) => b.length - a.length) };
  if (foreign_in_part(text, patterns) === "") return "";
  return text.split(/\s+·\s+/).map((part) => foreign_in_part(part, patterns)).filter(Boolean).join(" · ");
}

function foreign_in_part(part: string, patterns: ReturnType<typeof table_patterns> & { names: string[] }): string {
  const whole = (candidate: string) => patterns.whole.some((pattern) => pattern.test(candidate.trim()));
  if (whole(part)) return "";
  let rest = part.replace(/(?:\/[\w.\- ]+)+\/?/g, " ");  // paths
  rest = rest.replace(/[\w\-]+\.(?:mp4|gif|png|bin|json|log)\b/g, " ");  // file names
  rest = rest.replace(UNIT, " ");
  rest = rest.replace(KEY_CHORD, " ");
  if (whole(rest)) return "";
  for (const name of patterns.names) rest = rest.split(name).join(" ");
  if (whole(rest)) return "";
  for (const pattern of patterns.anywhere) rest = rest.replace(pattern, " ");
  return /\p{L}/u.test(rest) ? rest.trim() : "";
}

export interface Seen {
  texts: { text: string; where: string }[];
  overflowing: { text: string; where: string; scroll: number; client: number }[];
  // The page's words for morning and afternoon in the dates it writes in its language.
  periods: string[];
}

// Runs in the page: the texts of visible elements and the text boxes whose content is wider than the box.
export function collect_visible_texts(): Seen {
  const describe = (el: Element) =>
    `${el.tagName.toLowerCase()}${el.id ? "#" + el.id : ""}${[...el.attributes].filter((a) => a.name.startsWith("data-")).map((a) => `[${a.name}]`).join("")}`;
  const shown = (el: Element) =>
    el.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true }) && el.getClientRects().length > 0;
  const texts: Seen["texts"] = [];
  const overflowing: Seen["overflowing"] = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const boxes = new Set<HTMLElement>();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    const text = (node.textContent ?? "").trim();
    if (!parent || !text || ["SCRIPT", "STYLE", "OPTION"].includes(parent.tagName) || !shown(parent)) continue;
    texts.push({ text, where: describe(parent) });
    let box: HTMLElement | null = parent;
    while (box && getComputedStyle(box).display.startsWith("inline") && !getComputedStyle(box).display.includes("-")) box = box.parentElement;
    if (box) boxes.add(box);
  }
  for (const el of document.body.querySelectorAll("*")) {
    if (!shown(el)) continue;
    for (const name of ["aria-label", "title", "placeholder", "alt", "aria-description"]) {
      const value = el.getAttribute(name)?.trim();
      if (value) texts.push({ text: value, where: `${describe(el)} @${name}` });
    }
    if (el instanceof HTMLSelectElement) {
      for (const option of el.options) if (option.text.trim()) texts.push({ text: option.text.trim(), where: `${describe(el)} option` });
    }
    if (el instanceof HTMLInputElement && ["button", "submit"].includes(el.type) && el.value) texts.push({ text: el.value, where: describe(el) });
  }
  for (const box of boxes) {
    // A box that scrolls on purpose (a list, a panel) shows the rest by scrolling.
    const style = getComputedStyle(box);
    if (["auto", "scroll"].includes(style.overflowX)) continue;
    if (box.scrollWidth > box.clientWidth + 1 && box.clientWidth > 0) {
      overflowing.push({ text: (box.textContent ?? "").trim().slice(0, 80), where: describe(box), scroll: box.scrollWidth, client: box.clientWidth });
    }
  }
  const periods = [0, 13].map((hour) =>
    new Intl.DateTimeFormat(document.documentElement.lang, { hour: "numeric", hour12: true })
      .formatToParts(new Date(2000, 0, 1, hour)).find((part) => part.type === "dayPeriod")?.value ?? "");
  return { texts, overflowing, periods: periods.filter(Boolean) };
}

// The collector as a WebDriver script body.
export const VISIBLE_TEXTS_SCRIPT = `return (${collect_visible_texts.toString()})();`;

// The texts of a screen that are not from the table, and the texts cut off, each with where it was seen.
// `data`: names the back end or the test handed over (a project's name, a device's, a transcript's words).
export function text_problems(seen: Seen, code: LocaleCode, screen: string, data: string[] = []): string[] {
  const problems: string[] = [];
  for (const { text, where } of seen.texts) {
    const foreign = foreign_part(text, code, [...data, ...seen.periods]);
    if (foreign) problems.push(`${screen}: "${text}" (${where}) is not from the table: "${foreign}"`);
  }
  for (const box of seen.overflowing) problems.push(`${screen}: "${box.text}" (${box.where}) runs out of its box: ${box.scroll} > ${box.client}`);
  return problems;
}

// Each problem once, where it was first seen (the editor's bar and timeline stay under every tab).
export function first_of_each(problems: string[]): string[] {
  const once = new Map<string, string>();
  for (const problem of problems) {
    const what = problem.slice(problem.indexOf(": ") + 2);
    if (!once.has(what)) once.set(what, problem);
  }
  return [...once.values()];
}

