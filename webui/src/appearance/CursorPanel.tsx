import type { ExportState } from "../editor/export_state";
import { percent, Section, SliderRow, SwitchRow, type PanelProps } from "./controls";

type Cursor = ExportState["cursor"];

// The pointer's visibility, size, smoothing and idle fading, and the click and shortcut effects.
export function CursorPanel({ document, change }: PanelProps) {
  const c = document.cursor;
  const set = (patch: Partial<Cursor>) => change((d) => ({ ...d, cursor: { ...d.cursor, ...patch } }));
  return (
    <>
      <Section title="Cursor Settings" hint="Adjust cursor visibility and emphasis.">
        <SwitchRow label="Show Cursor" hint="Toggle cursor overlay visibility." checked={c.visible} onChange={(visible) => set({ visible })} />
        {c.visible && (
          <>
            <SliderRow label="Cursor Size" value={c.scale} valueText={`${c.scale.toFixed(1)}x`} min={0.5} max={4} step={0.1} onChange={(scale) => set({ scale })} />
            <SliderRow label="Movement Smoothing" value={c.smoothing} valueText={percent(c.smoothing)} min={0} max={1} step={0.05} onChange={(smoothing) => set({ smoothing })} />
            <SwitchRow label="Hide When Idle" hint="Fade the cursor after one second without movement." checked={c.hideWhenIdle} onChange={(hideWhenIdle) => set({ hideWhenIdle })} />
          </>
        )}
      </Section>
      <Section title="Input Effects" hint="Make clicks and shortcuts easier to follow.">
        <SwitchRow label="Click Highlight" hint="Animate a subtle ring when a mouse button is pressed." checked={c.clickEffect} onChange={(clickEffect) => set({ clickEffect })} />
        <SwitchRow label="Click Sound" hint="Add a soft click sound to preview and export." checked={c.clickSound} onChange={(clickSound) => set({ clickSound })} />
        <SwitchRow label="Show Shortcuts" hint="Display modifier-based shortcuts near the bottom." checked={c.showShortcuts} onChange={(showShortcuts) => set({ showShortcuts })} />
      </Section>
    </>
  );
}
