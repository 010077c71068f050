import type { ExportState } from "../editor/export_state";
import { useUiStrings } from "../i18n/UiStrings";
import { percent, Section, SliderRow, SwitchRow, type PanelProps } from "./controls";

type Layout = ExportState["layout"];

// The shadow's strength as the document keeps it: 0 is no shadow; the presets call the weaker ones soft.
export function shadowOfIntensity(intensity: number): Pick<Layout, "shadow" | "shadowIntensity"> {
  const shadowIntensity = Math.min(1, Math.max(0, Number.isFinite(intensity) ? intensity : 0));
  return { shadow: shadowIntensity === 0 ? "none" : shadowIntensity < 0.55 ? "soft" : "strong", shadowIntensity };
}

// Motion blur, the padding around the picture, its rounded corners and its shadow.
export function LayoutPanel({ document, change }: PanelProps) {
  const { t } = useUiStrings();
  const l = document.layout;
  const set = (patch: Partial<Layout>) => change((d) => ({ ...d, layout: { ...d.layout, ...patch } }));
  const strength = l.motionBlurStrength ?? 0.35;
  const shadow = l.shadow === "none" ? 0 : l.shadowIntensity;
  return (
    <Section title={t("layout.title")}>
      <SwitchRow label={t("editor.motionBlur")} hint={t("editor.motionBlurHint")} checked={l.motionBlur} onChange={(motionBlur) => set({ motionBlur })} />
      {l.motionBlur && (
        <SliderRow
          label={t("editor.motionBlurStrength")}
          value={strength}
          valueText={percent(strength)}
          min={0}
          max={1}
          step={0.05}
          onChange={(motionBlurStrength) => set({ motionBlurStrength })}
        />
      )}
      <SliderRow label={t("layout.padding")} value={l.padding} valueText={percent(l.padding)} min={0} max={0.24} step={0.01} onChange={(padding) => set({ padding })} />
      <SliderRow label={t("layout.cornerRadius")} value={l.cornerRadius} valueText={`${l.cornerRadius}px`} min={0} max={96} step={2} onChange={(cornerRadius) => set({ cornerRadius })} />
      <SliderRow
        label={t("editor.shadow")}
        value={shadow}
        valueText={shadow === 0 ? t("editor.off") : percent(shadow)}
        min={0}
        max={1}
        step={0.05}
        onChange={(intensity) => set(shadowOfIntensity(intensity))}
      />
    </Section>
  );
}
