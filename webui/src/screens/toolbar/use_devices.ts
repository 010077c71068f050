// The toolbar's view of the capture devices: names and presence, the sound server's microphones and outputs
// to pick from (refreshed while the toolbar shows, so a device plugged in appears), and the live level of
// the microphone and the system audio while their toggles are on.
import { useCallback, useEffect, useState } from "react";
import { invoke, isInsideShell } from "../../shell/bridge";
import type { AudioDevice, AudioDeviceList } from "../../shell/commands";
import { AUDIO_LIST_REFRESH_MS, LEVEL_POLL_MS, chosenDevice, shortDeviceName, smoothLevel, type AudioKind } from "./devices";

export interface Devices {
  micName: string; // shortened for the toolbar
  micFullName: string;
  cameraName: string;
  hasCamera: boolean;
  hasMic: boolean;
  // The sound server's devices; empty where it cannot be asked (the toolbar then offers no choice).
  microphones: AudioDevice[];
  outputs: AudioDevice[];
}

const NONE: Devices = { micName: "", micFullName: "", cameraName: "", hasCamera: false, hasMic: false, microphones: [], outputs: [] };

async function readDevices(): Promise<Devices> {
  const listed = (await navigator.mediaDevices?.enumerateDevices?.().catch(() => [])) ?? [];
  const cameras = listed.filter((d) => d.kind === "videoinput");
  const mics = listed.filter((d) => d.kind === "audioinput");
  const sound: AudioDeviceList | null = isInsideShell() ? await invoke("list_audio_sources").catch(() => null) : null;
  let micName = sound ? (chosenDevice(sound.microphones)?.description ?? "") : "";
  if (!micName && isInsideShell()) micName = await invoke("get_mic_device_name").catch(() => "");
  if (!micName) micName = mics[0]?.label ?? "";
  return {
    micName: shortDeviceName(micName),
    micFullName: micName,
    cameraName: shortDeviceName(cameras[0]?.label ?? ""),
    hasCamera: cameras.length > 0,
    hasMic: sound ? sound.microphones.length > 0 : mics.length > 0,
    microphones: sound?.microphones ?? [],
    outputs: sound?.outputs ?? [],
  };
}

export function useDevices(): Devices & { choose(kind: AudioKind, name: string): void } {
  const [devices, setDevices] = useState(NONE);
  useEffect(() => {
    let gone = false;
    const refresh = () =>
      void readDevices().then(
        (found) => !gone && setDevices(found),
        () => {},
      );
    refresh();
    navigator.mediaDevices?.addEventListener?.("devicechange", refresh);
    const timer = isInsideShell() ? setInterval(refresh, AUDIO_LIST_REFRESH_MS) : undefined;
    return () => {
      gone = true;
      clearInterval(timer);
      navigator.mediaDevices?.removeEventListener?.("devicechange", refresh);
    };
  }, []);
  const choose = useCallback((kind: AudioKind, name: string) => {
    invoke("select_audio_source", { kind, name }).then(
      () => readDevices().then(setDevices),
      (error) => console.error("[AudioSources] Failed to choose the device:", error),
    );
  }, []);
  return { ...devices, choose };
}

const METER_COMMANDS = {
  microphone: { start: "start_mic_monitor", stop: "stop_mic_monitor", level: "get_mic_level" },
  system_audio: { start: "start_system_audio_monitor", stop: "stop_system_audio_monitor", level: "get_system_audio_level" },
} as const;

// The smoothed level of a source (0 when off); the bar shows it above its floor. The back end meters the
// device chosen for the source, and meters a new choice at once.
export function useSourceLevel(kind: AudioKind, on: boolean): number {
  const [level, setLevel] = useState(0);
  useEffect(() => {
    if (!on || !isInsideShell()) return;
    const commands = METER_COMMANDS[kind];
    invoke(commands.start).catch((error) => console.error("[MicLevel] Failed to start native monitor:", error));
    let smoothed = 0;
    const timer = setInterval(() => {
      invoke(commands.level).then(
        (raw) => {
          smoothed = smoothLevel(smoothed, raw);
          setLevel(smoothed);
        },
        () => {},
      );
    }, LEVEL_POLL_MS);
    return () => {
      clearInterval(timer);
      invoke(commands.stop).catch(() => {});
      setLevel(0);
    };
  }, [kind, on]);
  return level;
}
