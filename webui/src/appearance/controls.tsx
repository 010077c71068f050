// The panels' rows: a labelled slider with its value text, a labelled switch with its hint, a section heading.
import type { ReactNode } from "react";
import type { ExportState } from "../editor/export_state";

// Every panel edits the document through the editor's change (recorded for undo, autosaved).
export interface PanelProps {
  document: ExportState;
  change(update: (doc: ExportState) => ExportState): void;
}

export const percent = (v: number) => `${Math.round(v * 100)}%`;

export function SliderRow(props: { label: string; value: number; valueText: string; min: number; max: number; step: number; onChange(value: number): void }) {
  return (
    <label className="flex flex-col gap-1 text-xs">
      <span className="flex justify-between">
        <span>{props.label}</span>
        <span data-value-of={props.label} className="tabular-nums opacity-70">
          {props.valueText}
        </span>
      </span>
      <input type="range" aria-label={props.label} min={props.min} max={props.max} step={props.step} value={props.value} onChange={(event) => props.onChange(Number(event.target.value))} />
    </label>
  );
}

export function SwitchRow(props: { label: string; hint?: string; checked: boolean; onChange(checked: boolean): void }) {
  return (
    <label className="flex items-start gap-2 text-xs">
      <input type="checkbox" aria-label={props.label} checked={props.checked} onChange={(event) => props.onChange(event.target.checked)} className="mt-0.5" />
      <span className="flex flex-col">
        <span>{props.label}</span>
        {props.hint && <span className="opacity-60">{props.hint}</span>}
      </span>
    </label>
  );
}

export function Section({ title, hint, children }: { title: string; hint?: string; children: ReactNode }) {
  return (
    <section aria-label={title} className="flex flex-col gap-3 p-3">
      <header>
        <h3 className="text-sm font-semibold">{title}</h3>
        {hint && <p className="text-xs opacity-60">{hint}</p>}
      </header>
      {children}
    </section>
  );
}
