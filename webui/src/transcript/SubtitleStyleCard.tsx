// The subtitle style of the project: on or off, a preset, the typeface, weight, line limit, colour, size and
// position, and the finer typography behind "Advanced". Every change hands the whole style back.
import { useState, type CSSProperties, type ReactNode } from "react";
import type { ExportState } from "../editor/export_state";
import { useUiStrings } from "../i18n/UiStrings";
import { subtitleCss } from "../preview/subtitles";

export type SubtitleStyle = ExportState["subtitles"];

export const SUBTITLE_PRESETS = [
  { id: "clean", label: "subtitles.presetClean" },
  { id: "outline", label: "subtitles.presetOutline" },
  { id: "boxed", label: "subtitles.presetBoxed" },
] as const;
export const SUBTITLE_SWATCHES = ["#FFFFFF", "#FFE66D", "#69E6FF", "#FF8FCB", "#B8F36B"] as const;
export const PRESET_SAMPLE = "字幕";

// A slider's range and how its value reads.
export const SUBTITLE_SLIDERS = {
  fontSize: { min: 36, max: 72, step: 2, show: (v: number) => String(Math.round(v)) },
  position: { min: 0.62, max: 0.9, step: 0.01, show: (v: number) => `${Math.round(v * 100)}%` },
  lineHeight: { min: 0.9, max: 1.6, step: 0.05, show: (v: number) => v.toFixed(2) },
  letterSpacing: { min: -0.04, max: 0.2, step: 0.01, show: (v: number) => `${v.toFixed(2)}em` },
  maxWidth: { min: 0.55, max: 0.94, step: 0.01, show: (v: number) => `${Math.round(v * 100)}%` },
} as const;
type SliderKey = keyof typeof SUBTITLE_SLIDERS;

// The sample of a preset: the preview's own rules for that preset, at a fixed size and in the flow.
function sampleCss(style: SubtitleStyle, preset: SubtitleStyle["preset"]): CSSProperties {
  const { position: _p, top: _t, left: _l, transform: _x, maxWidth: _w, ...look } = subtitleCss({ ...style, preset });
  return { ...look, fontSize: "1.25rem", display: "inline-block" };
}

function Choice(props: { pressed: boolean; label: string; onPress(): void; children?: ReactNode; testId?: string }) {
  return (
    <button
      type="button"
      aria-pressed={props.pressed}
      aria-label={props.label}
      data-testid={props.testId}
      className={`studio-control rounded px-2 py-1 text-xs ${props.pressed ? "bg-white/25" : ""}`}
      onClick={props.onPress}
    >
      {props.children ?? props.label}
    </button>
  );
}

function Row({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1">
      <p className="text-xs opacity-70">{title}</p>
      <div className="flex flex-wrap items-center gap-1">{children}</div>
    </div>
  );
}

export interface SubtitleStyleCardProps {
  style: SubtitleStyle;
  onChange(style: SubtitleStyle): void;
}

export function SubtitleStyleCard({ style, onChange }: SubtitleStyleCardProps) {
  const { t } = useUiStrings();
  const [advanced, setAdvanced] = useState(false);
  const set = <K extends keyof SubtitleStyle>(key: K, value: SubtitleStyle[K]) => onChange({ ...style, [key]: value });
  const colour = style.color.toUpperCase();

  const slider = (key: SliderKey, title: string) => {
    const range = SUBTITLE_SLIDERS[key];
    return (
      <label className="flex flex-col gap-1 text-xs">
        <span className="flex justify-between">
          <span className="opacity-70">{title}</span>
          <span data-testid={`subtitle-${key}-value`} className="tabular-nums">
            {range.show(style[key])}
          </span>
        </span>
        <input type="range" aria-label={title} min={range.min} max={range.max} step={range.step} value={style[key]} onChange={(e) => set(key, Number(Number(e.target.value).toFixed(2)))} />
      </label>
    );
  };

  return (
    <section className="flex flex-col gap-3 rounded-lg border border-white/10 p-3" data-testid="subtitle-style">
      <header className="flex items-center justify-between gap-2">
        <div>
          <h3 className="text-sm font-semibold">{t("subtitles.style")}</h3>
          <p className="text-xs opacity-70">{t("subtitles.styleDescription")}</p>
        </div>
        <button
          type="button"
          role="switch"
          aria-checked={style.enabled}
          aria-label={t("subtitles.style")}
          className="studio-control rounded-full px-2 py-0.5 text-xs"
          onClick={() => set("enabled", !style.enabled)}
        >
          {style.enabled ? "●" : "○"}
        </button>
      </header>

      <div className="grid grid-cols-3 gap-1">
        {SUBTITLE_PRESETS.map((preset) => (
          <Choice key={preset.id} pressed={style.preset === preset.id} label={t(preset.label)} onPress={() => set("preset", preset.id)} testId={`subtitle-preset-${preset.id}`}>
            <span className="flex flex-col items-center gap-1 rounded bg-neutral-700 px-1 py-2">
              <span aria-hidden style={sampleCss(style, preset.id)}>
                {PRESET_SAMPLE}
              </span>
              <span>{t(preset.label)}</span>
            </span>
          </Choice>
        ))}
      </div>

      <Row title={t("subtitles.font")}>
        <Choice pressed={style.fontFamily === "sans"} label={t("subtitles.fontSans")} onPress={() => set("fontFamily", "sans")} />
        <Choice pressed={style.fontFamily === "serif"} label={t("subtitles.fontSerif")} onPress={() => set("fontFamily", "serif")} />
      </Row>

      <Row title={t("subtitles.weight")}>
        {(
          [
            [500, "subtitles.weightMedium"],
            [700, "subtitles.weightBold"],
            [900, "subtitles.weightHeavy"],
          ] as const
        ).map(([weight, label]) => (
          <Choice key={weight} pressed={style.fontWeight === weight} label={t(label)} onPress={() => set("fontWeight", weight)} />
        ))}
      </Row>

      <Row title={t("subtitles.maxLines")}>
        {([1, 2, 3] as const).map((lines) => (
          <Choice key={lines} pressed={style.maxLines === lines} label={String(lines)} onPress={() => set("maxLines", lines)} />
        ))}
      </Row>

      <Row title={t("subtitles.color")}>
        {SUBTITLE_SWATCHES.map((swatch) => (
          <button
            key={swatch}
            type="button"
            aria-pressed={colour === swatch}
            aria-label={swatch}
            className={`h-6 w-6 rounded-full border-2 ${colour === swatch ? "border-white" : "border-transparent"}`}
            style={{ background: swatch }}
            onClick={() => set("color", swatch)}
          />
        ))}
        <input
          type="color"
          aria-label={t("subtitles.color")}
          className="h-6 w-8"
          value={/^#[0-9A-F]{6}$/.test(colour) ? colour.toLowerCase() : "#ffffff"}
          onChange={(e) => set("color", e.target.value.toUpperCase())}
        />
      </Row>

      {slider("fontSize", t("subtitles.fontSize"))}
      {slider("position", t("subtitles.position"))}

      <button type="button" aria-expanded={advanced} className="studio-control self-start rounded px-2 py-1 text-xs" onClick={() => setAdvanced((open) => !open)}>
        {advanced ? "▾" : "▸"} {t("subtitles.advanced")}
      </button>
      {advanced && (
        <div className="flex flex-col gap-3" data-testid="subtitle-advanced">
          {slider("lineHeight", t("subtitles.lineHeight"))}
          {slider("letterSpacing", t("subtitles.letterSpacing"))}
          {slider("maxWidth", t("subtitles.maxWidth"))}
        </div>
      )}
    </section>
  );
}
