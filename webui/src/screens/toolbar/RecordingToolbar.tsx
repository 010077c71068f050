import type { OverlaySource } from "../../startup/page_query";
import { useUiStrings } from "../../i18n/UiStrings";
import { formatClock } from "../../ui/format_clock";
import { AreaIcon, AudioIcon, CameraIcon, CloseIcon, DisplayIcon, LayoutIcon, MicrophoneIcon, PauseIcon, PlayIcon, SettingsIcon, WindowIcon } from "../../ui/icons";
import { DEFAULT_MIC_NAME, levelBarPercent } from "./devices";
import { LevelBar, SourcePicker } from "./SourcePicker";
import { useDevices, useSourceLevel } from "./use_devices";

export interface RecordingToolbarProps {
  sourceType: OverlaySource;
  cameraEnabled: boolean;
  micEnabled: boolean;
  audioEnabled: boolean;
  isRecording: boolean;
  isPaused: boolean;
  isStopping: boolean;
  recordingSeconds: number;
  onSource(source: OverlaySource): void;
  onCamera(on: boolean): void;
  onMic(on: boolean): void;
  onAudio(on: boolean): void;
  onPause(): void;
  onStop(): void;
  onClose(): void;
  onSettings(): void;
  onProjects(): void;
  onDrag(): void;
}

const button = "studio-control flex items-center gap-2 rounded-full px-3 py-2 disabled:opacity-40";

// The main window's toolbar: sources, devices, the recording's controls, projects, settings and close.
export function RecordingToolbar(props: RecordingToolbarProps) {
  const { t } = useUiStrings();
  const devices = useDevices();
  const micLevel = useSourceLevel("microphone", props.micEnabled && devices.hasMic);
  const audioLevel = useSourceLevel("system_audio", props.audioEnabled);
  const output = devices.outputs.find((d) => d.chosen);
  const sources: [OverlaySource, string, typeof DisplayIcon][] = [
    ["display", t("toolbar.display"), DisplayIcon],
    ["window", t("toolbar.window"), WindowIcon],
    ["area", t("toolbar.area"), AreaIcon],
  ];
  const pauseLabel = props.isPaused ? t("toolbar.resumeRecording") : t("toolbar.pauseRecording");
  const stopLabel = props.isStopping ? t("toolbar.finalizing") : t("toolbar.stopRecording");
  // The window is taller than the bar: the bar is as tall as its controls, and the rest of the window is left
  // transparent rather than drawn as empty bands.
  return (
    <div data-screen="main" className="flex h-full w-full items-center">
      <div
        data-toolbar-bar
        className="recording-toolbar flex w-full items-center gap-2 rounded-2xl px-3 py-2 text-white"
        onMouseDown={(event) => {
          if (event.button === 0 && !(event.target as HTMLElement).closest("button, select")) props.onDrag();
        }}
      >
        <button type="button" className={button} title={t("common.close")} aria-label={t("common.closeApplication")} onClick={props.onClose}>
          <CloseIcon />
        </button>
        {sources.map(([source, label, Icon]) => (
          <button key={source} type="button" className={`${button} ${props.sourceType === source ? "bg-white/20" : ""}`} data-source={source} onClick={() => props.onSource(source)}>
            <Icon />
            {label}
          </button>
        ))}
        <button
          type="button"
          className={button}
          data-toggle="camera"
          disabled={!devices.hasCamera}
          title={devices.hasCamera ? undefined : t("toolbar.noCameraDetected")}
          onClick={() => props.onCamera(!props.cameraEnabled)}
        >
          <CameraIcon />
          {!devices.hasCamera ? t("toolbar.noCamera") : props.cameraEnabled ? devices.cameraName || t("toolbar.camera") : t("toolbar.camera")}
        </button>
        <button
          type="button"
          className={button}
          data-toggle="microphone"
          aria-pressed={props.micEnabled && devices.hasMic}
          disabled={!devices.hasMic}
          title={devices.hasMic ? (devices.micFullName === DEFAULT_MIC_NAME ? t("toolbar.defaultMicrophone") : devices.micFullName) || undefined : t("toolbar.noMicDetected")}
          onClick={() => props.onMic(!props.micEnabled)}
        >
          <MicrophoneIcon />
          {!devices.hasMic
            ? t("toolbar.noMic")
            : props.micEnabled
              ? (devices.micFullName === DEFAULT_MIC_NAME ? t("toolbar.defaultMicrophone") : devices.micName) || t("toolbar.microphone")
              : t("toolbar.microphoneOff")}
          {props.micEnabled && devices.hasMic && <LevelBar testId="mic-level" percent={levelBarPercent(micLevel)} />}
        </button>
        <SourcePicker kind="microphone" label={t("toolbar.chooseMicrophone")} devices={devices.microphones} onChoose={(name) => devices.choose("microphone", name)} />
        <button type="button" className={button} data-toggle="system-audio" aria-pressed={props.audioEnabled} title={output?.description} onClick={() => props.onAudio(!props.audioEnabled)}>
          <AudioIcon />
          {props.audioEnabled ? t("toolbar.systemAudio") : t("toolbar.systemAudioOff")}
          {props.audioEnabled && <LevelBar testId="system-audio-level" percent={levelBarPercent(audioLevel)} />}
        </button>
        <SourcePicker kind="system-audio" label={t("toolbar.chooseSystemAudio")} devices={devices.outputs} onChoose={(name) => devices.choose("system_audio", name)} />
        {props.isRecording && (
          <>
            <button type="button" className={button} title={pauseLabel} aria-label={pauseLabel} disabled={props.isStopping} onClick={props.onPause}>
              {props.isPaused ? <PlayIcon /> : <PauseIcon />}
            </button>
            <button type="button" className={button} title={stopLabel} aria-label={stopLabel} disabled={props.isStopping} onClick={props.onStop}>
              {props.isStopping ? (
                <span className="h-4 w-4 animate-spin rounded-full border-2 border-white/40 border-t-white" />
              ) : (
                <span className="h-3 w-3 animate-pulse rounded-full bg-red-500" />
              )}
            </button>
            <span className={`min-w-[62px] tabular-nums ${props.isPaused ? "text-amber-400" : "animate-pulse"}`}>
              {props.isStopping ? t("toolbar.saving") : formatClock(props.recordingSeconds)}
            </span>
          </>
        )}
        <span className="flex-1" />
        {!props.isRecording && (
          <button type="button" className={button} title={t("toolbar.projects")} onClick={props.onProjects}>
            <LayoutIcon />
          </button>
        )}
        <button type="button" className={button} title={t("toolbar.settings")} onClick={props.onSettings}>
          <SettingsIcon />
        </button>
      </div>
    </div>
  );
}
