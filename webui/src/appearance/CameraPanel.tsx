import type { ExportState } from "../editor/export_state";
import { useUiStrings } from "../i18n/UiStrings";
import type { TextKey } from "../i18n/tables/en";
import { percent, Section, SliderRow, SwitchRow, type PanelProps } from "./controls";

type Camera = ExportState["camera"];

const SLIDERS: { key: keyof Omit<Camera, "enabled">; label: TextKey; min: number; max: number }[] = [
  { key: "scale", label: "cameraPanel.size", min: 0.1, max: 0.5 },
  { key: "x", label: "cameraPanel.horizontal", min: 0, max: 0.9 },
  { key: "y", label: "cameraPanel.vertical", min: 0, max: 0.9 },
  { key: "radius", label: "cameraPanel.radius", min: 0, max: 0.5 },
];

// The camera bubble: on or off, its size, place and corner rounding.
export function CameraPanel({ document, change }: PanelProps) {
  const { t } = useUiStrings();
  const cam = document.camera;
  const set = (patch: Partial<Camera>) => change((d) => ({ ...d, camera: { ...d.camera, ...patch } }));
  return (
    <Section title={t("cameraPanel.title")} hint={t("cameraPanel.hint")}>
      <SwitchRow label={t("cameraPanel.enable")} hint={t("cameraPanel.enableHint")} checked={cam.enabled} onChange={(enabled) => set({ enabled })} />
      {cam.enabled &&
        SLIDERS.map((s) => (
          <SliderRow key={s.key} label={t(s.label)} value={cam[s.key]} valueText={percent(cam[s.key])} min={s.min} max={s.max} step={0.01} onChange={(value) => set({ [s.key]: value })} />
        ))}
    </Section>
  );
}
