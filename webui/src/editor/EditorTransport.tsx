import { useUiStrings } from "../i18n/UiStrings";
import { PauseIcon, PlayIcon, SkipBackIcon, SkipForwardIcon } from "../ui/icons";
import { PLAYBACK_RATES } from "./timeline_edits";
import { clockText } from "./time_text";

export interface EditorTransportProps {
  currentTime: number;
  duration: number;
  isPlaying: boolean;
  onPlayToggle(): void;
  onBack(): void;
  onForward(): void;
  cutMode: boolean;
  onCutMode(): void;
  rate: number;
  onRate(rate: number): void;
  volume: number;
  onVolume(volume: number): void;
}

// Time, jumps, play and pause, cut mode, the speed of the piece under the playhead, and the preview's volume.
export function EditorTransport(props: EditorTransportProps) {
  const { t } = useUiStrings();
  return (
    <div data-transport className="flex items-center gap-3 px-4 py-1 text-sm">
      <span data-current-time className="tabular-nums">
        {clockText(props.currentTime)}
      </span>
      <button type="button" aria-label={t("transport.back")} className="studio-control rounded p-1" onClick={props.onBack}>
        <SkipBackIcon />
      </button>
      <button type="button" data-play aria-label={props.isPlaying ? t("transport.pause") : t("transport.play")} className="studio-control rounded p-1" onClick={props.onPlayToggle}>
        {props.isPlaying ? <PauseIcon /> : <PlayIcon />}
      </button>
      <button type="button" aria-label={t("transport.forward")} className="studio-control rounded p-1" onClick={props.onForward}>
        <SkipForwardIcon />
      </button>
      <span data-duration className="tabular-nums opacity-70">
        {clockText(props.duration)}
      </span>
      <button type="button" data-cut-mode aria-pressed={props.cutMode} className={`studio-control rounded px-2 py-0.5 ${props.cutMode ? "bg-red-400/40" : ""}`} onClick={props.onCutMode}>
        {props.cutMode ? t("transport.exitCutMode") : t("transport.enterCutMode")}
      </button>
      <select aria-label={t("transport.speed")} className="rounded bg-white/10 px-1" value={props.rate} onChange={(e) => props.onRate(Number(e.target.value))}>
        {PLAYBACK_RATES.map((rate) => (
          <option key={rate} value={rate}>{`${rate.toFixed(1)}×`}</option>
        ))}
      </select>
      <input
        type="range"
        aria-label={t("transport.volume")}
        min={0}
        max={10}
        step={0.5}
        value={props.volume}
        onChange={(e) => props.onVolume(Number(e.target.value))}
        className="ml-auto w-28"
      />
    </div>
  );
}
