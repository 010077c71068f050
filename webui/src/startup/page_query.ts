// The page's query, read once at start-up and handed to whoever needs it (the boot log, the screen choice, the
// overlay's monitor and the settings section).
import { parsePageMode, type PageMode } from "../shell/app_windows";

export type OverlaySource = "display" | "window" | "area";

export interface PageQuery {
  mode: PageMode;
  // The `mode` value as given (`main` when absent), for the boot log.
  modeText: string;
  section: string | null;
  // The overlay's monitor: its physical rectangle's origin and its index.
  x: number;
  y: number;
  index: number;
  mic: boolean;
  audio: boolean;
  source: OverlaySource;
}

function integer(value: string | null): number {
  const parsed = value === null ? NaN : Number.parseInt(value, 10);
  return Number.isFinite(parsed) ? parsed : 0;
}

export function parsePageQuery(search: string): PageQuery {
  const query = new URLSearchParams(search);
  const source = query.get("source");
  return {
    mode: parsePageMode(query.get("mode")),
    modeText: query.get("mode") ?? "main",
    section: query.get("section"),
    x: integer(query.get("x")),
    y: integer(query.get("y")),
    index: integer(query.get("index")),
    mic: query.get("mic") === "true",
    audio: query.get("audio") === "true",
    source: source === "window" || source === "area" ? source : "display",
  };
}
