import type { ExportState } from "../editor/export_state";
import { useUiStrings } from "../i18n/UiStrings";
import { percent, Section, SliderRow, SwitchRow, type PanelProps } from "./controls";

type Cursor = ExportState["cursor"];

// The pointer's visibility, size, smoothing and idle fading, and the click and shortcut effects. A recording with
// no pointer positions (the desktop drew the pointer into its picture) says why these change nothing.
export function CursorPanel({ document, change, hasPointer = true }: PanelProps & { hasPointer?: boolean }) {
  const { t } = useUiStrings();
  const c = document.cursor;
  const set = (patch: Partial<Cursor>) => change((d) => ({ ...d, cursor: { ...d.cursor, ...patch } }));
  return (
    <>
      <Section title={t("sidePanel.cursor")} hint={t("cursorPanel.hint")}>
        {!hasPointer && (
          <p data-no-pointer className="mb-2 rounded-md bg-white/10 px-3 py-2 text-xs">
            {t("cursorPanel.noPointer")}
          </p>
        )}
        <SwitchRow label={t("cursorPanel.show")} hint={t("cursorPanel.showHint")} checked={c.visible} onChange={(visible) => set({ visible })} />
        {c.visible && (
          <>
            <SliderRow label={t("cursorPanel.size")} value={c.scale} valueText={`${c.scale.toFixed(1)}x`} min={0.5} max={4} step={0.1} onChange={(scale) => set({ scale })} />
            <SliderRow label={t("cursorPanel.smoothing")} value={c.smoothing} valueText={percent(c.smoothing)} min={0} max={1} step={0.05} onChange={(smoothing) => set({ smoothing })} />
            <SwitchRow label={t("cursorPanel.hideIdle")} hint={t("cursorPanel.hideIdleHint")} checked={c.hideWhenIdle} onChange={(hideWhenIdle) => set({ hideWhenIdle })} />
          </>
        )}
      </Section>
      <Section title={t("cursorPanel.effects")} hint={t("cursorPanel.effectsHint")}>
        <SwitchRow label={t("cursorPanel.clickEffect")} hint={t("cursorPanel.clickEffectHint")} checked={c.clickEffect} onChange={(clickEffect) => set({ clickEffect })} />
        <SwitchRow label={t("cursorPanel.clickSound")} hint={t("cursorPanel.clickSoundHint")} checked={c.clickSound} onChange={(clickSound) => set({ clickSound })} />
        <SwitchRow label={t("cursorPanel.shortcuts")} hint={t("cursorPanel.shortcutsHint")} checked={c.showShortcuts} onChange={(showShortcuts) => set({ showShortcuts })} />
      </Section>
    </>
  );
}
