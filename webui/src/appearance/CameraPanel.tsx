import type { ExportState } from "../editor/export_state";
import { percent, Section, SliderRow, SwitchRow, type PanelProps } from "./controls";

type Camera = ExportState["camera"];

const SLIDERS: { key: keyof Omit<Camera, "enabled">; label: string; min: number; max: number }[] = [
  { key: "scale", label: "Size", min: 0.1, max: 0.5 },
  { key: "x", label: "Horizontal", min: 0, max: 0.9 },
  { key: "y", label: "Vertical", min: 0, max: 0.9 },
  { key: "radius", label: "Corner Radius", min: 0, max: 0.5 },
];

// The camera bubble: on or off, its size, place and corner rounding.
export function CameraPanel({ document, change }: PanelProps) {
  const cam = document.camera;
  const set = (patch: Partial<Camera>) => change((d) => ({ ...d, camera: { ...d.camera, ...patch } }));
  return (
    <Section title="Camera Overlay" hint="Adjust camera overlay position and scale.">
      <SwitchRow label="Enable Camera" hint="Include camera Picture-in-Picture." checked={cam.enabled} onChange={(enabled) => set({ enabled })} />
      {cam.enabled &&
        SLIDERS.map((s) => (
          <SliderRow key={s.key} label={s.label} value={cam[s.key]} valueText={percent(cam[s.key])} min={s.min} max={s.max} step={0.01}
            onChange={(value) => set({ [s.key]: value })} />
        ))}
    </Section>
  );
}
