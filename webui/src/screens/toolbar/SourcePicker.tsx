import type { AudioDevice } from "../../shell/commands";
import { ChevronDownIcon } from "../../ui/icons";
import { chosenDevice } from "./devices";

export interface SourcePickerProps {
  kind: "microphone" | "system-audio";
  label: string;
  devices: AudioDevice[];
  onChoose(name: string): void;
}

// A chevron beside a sound toggle that opens the list of the sound server's devices by their descriptions.
// A native select: its list is a menu of its own, so it is not cut off by the short toolbar window.
export function SourcePicker(props: SourcePickerProps) {
  // Its place is kept while the list is asked for (or cannot be had), so the bar does not shift when it comes.
  if (props.devices.length === 0) return <span className="-ml-1 w-6 shrink-0" aria-hidden="true" />;
  const chosen = chosenDevice(props.devices);
  return (
    <span className="studio-control relative -ml-1 flex h-8 w-6 shrink-0 items-center justify-center rounded-full" title={props.label}>
      <ChevronDownIcon size={14} />
      <select
        data-source-picker={props.kind}
        aria-label={props.label}
        className="absolute inset-0 cursor-pointer opacity-0"
        value={chosen?.name ?? ""}
        onChange={(event) => props.onChoose(event.target.value)}
      >
        {props.devices.map((device) => (
          <option key={device.name} value={device.name}>
            {device.description}
          </option>
        ))}
      </select>
    </span>
  );
}

// A source's live level under its toggle's label: the bar's width follows the smoothed level.
export function LevelBar(props: { testId: string; percent: number }) {
  return (
    <span className="h-1 w-10 overflow-hidden rounded bg-white/20">
      <span data-testid={props.testId} className="block h-full bg-green-400 transition-[width] duration-[50ms] ease-linear" style={{ width: `${props.percent}%` }} />
    </span>
  );
}
