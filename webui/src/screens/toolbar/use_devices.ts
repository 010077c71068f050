// The toolbar's view of the capture devices: names and presence, refreshed when devices change; and the
// microphone level while the microphone toggle is on.
import { useEffect, useState } from "react";
import { invoke, isInsideShell } from "../../shell/bridge";
import { LEVEL_POLL_MS, shortDeviceName, smoothLevel } from "./devices";

export interface Devices {
  micName: string;  // shortened for the toolbar
  micFullName: string;
  cameraName: string;
  hasCamera: boolean;
  hasMic: boolean;
}

const NONE: Devices = { micName: "", micFullName: "", cameraName: "", hasCamera: false, hasMic: false };

async function readDevices(): Promise<Devices> {
  const listed = await navigator.mediaDevices?.enumerateDevices?.().catch(() => []) ?? [];
  const cameras = listed.filter((d) => d.kind === "videoinput");
  const mics = listed.filter((d) => d.kind === "audioinput");
  let micName = "";
  if (isInsideShell()) micName = await invoke("get_mic_device_name").catch(() => "");
  if (!micName) micName = mics[0]?.label ?? "";
  return {
    micName: shortDeviceName(micName),
    micFullName: micName,
    cameraName: shortDeviceName(cameras[0]?.label ?? ""),
    hasCamera: cameras.length > 0,
    hasMic: mics.length > 0,
  };
}

export function useDevices(): Devices {
  const [devices, setDevices] = useState(NONE);
  useEffect(() => {
    let gone = false;
    const refresh = () => void readDevices().then((found) => !gone && setDevices(found), () => {});
    refresh();
    navigator.mediaDevices?.addEventListener?.("devicechange", refresh);
    return () => {
      gone = true;
      navigator.mediaDevices?.removeEventListener?.("devicechange", refresh);
    };
  }, []);
  return devices;
}

// The smoothed level (0 when off); the bar shows it above its floor.
export function useMicLevel(on: boolean): number {
  const [level, setLevel] = useState(0);
  useEffect(() => {
    if (!on || !isInsideShell()) return;
    invoke("start_mic_monitor").catch((error) => console.error("[MicLevel] Failed to start native monitor:", error));
    let smoothed = 0;
    const timer = setInterval(() => {
      invoke("get_mic_level").then(
        (raw) => {
          smoothed = smoothLevel(smoothed, raw);
          setLevel(smoothed);
        },
        () => {},
      );
    }, LEVEL_POLL_MS);
    return () => {
      clearInterval(timer);
      invoke("stop_mic_monitor").catch(() => {});
      setLevel(0);
    };
  }, [on]);
  return level;
}
