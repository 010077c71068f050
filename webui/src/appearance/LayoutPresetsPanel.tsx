import { useUiStrings } from "../i18n/UiStrings";
import { gradientSwatchCss } from "./backgrounds";
import { Section, type PanelProps } from "./controls";
import { applyLayoutPreset, LAYOUT_PRESETS } from "./layout_presets";

// The built-in starting points, each with a sample of its background.
export function LayoutPresetsPanel({ change }: PanelProps) {
  const { t } = useUiStrings();
  return (
    <Section title={t("layoutPresets.title")} hint={t("layoutPresets.hint")}>
      <div className="flex flex-col gap-2">
        {LAYOUT_PRESETS.map((preset) => (
          <button
            key={preset.id}
            type="button"
            data-layout-preset={preset.id}
            className="studio-control flex items-center gap-3 rounded-md p-2 text-left"
            onClick={() => change((d) => applyLayoutPreset(d, preset))}
          >
            <span
              aria-hidden
              className="h-8 w-12 shrink-0 rounded"
              style={{ background: preset.background.gradient ? gradientSwatchCss(preset.background.gradient, 3, 2) : preset.background.color }}
            />
            <span className="flex flex-col">
              <span className="text-sm">{t(preset.title)}</span>
              <span className="text-xs opacity-60">{t(preset.description)}</span>
            </span>
          </button>
        ))}
      </div>
    </Section>
  );
}
