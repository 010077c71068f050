import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RecordingToolbar, type RecordingToolbarProps } from "./RecordingToolbar";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../../test_support/fake_bridge";
import type { AudioDevice, AudioDeviceList } from "../../shell/commands";

let fake: FakeBridge;
let sound: AudioDeviceList;

const device = (name: string, description: string, is_default = false, chosen = false): AudioDevice => ({ name, description, is_default, chosen });

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  fake = installFakeBridge("main");
  sound = {
    microphones: [device("mic", "Built-in Audio Analog Stereo", true, true), device("usb", "HD Pro Webcam C920 Stereo Microphone")],
    outputs: [device("speaker", "Built-in Speakers", true, true), device("hdmi", "HDMI Output")],
  };
  fake.answer("list_audio_sources", () => sound);
  fake.answer("select_audio_source", ({ kind, name }: { kind: string; name: string }) => {
    const list = kind === "microphone" ? sound.microphones : sound.outputs;
    for (const d of list) d.chosen = d.name === name;
    return sound;
  });
  for (const command of ["start_mic_monitor", "stop_mic_monitor", "start_system_audio_monitor", "stop_system_audio_monitor"]) fake.answer(command, () => null);
  fake.answer("get_mic_level", () => 0);
  fake.answer("get_system_audio_level", () => 0.9);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  removeFakeBridge();
});

const noop = () => {};
const toolbar = (props: Partial<RecordingToolbarProps> = {}) => (
  <RecordingToolbar
    sourceType="display"
    cameraEnabled={false}
    micEnabled
    audioEnabled={false}
    isRecording={false}
    isPaused={false}
    isStopping={false}
    recordingSeconds={0}
    onSource={noop}
    onCamera={noop}
    onMic={noop}
    onAudio={noop}
    onPause={noop}
    onStop={noop}
    onClose={noop}
    onSettings={noop}
    onProjects={noop}
    onDrag={noop}
    {...props}
  />
);
const mic = () => document.querySelector<HTMLButtonElement>("button[data-toggle=microphone]")!;
const picker = (kind: string) => document.querySelector<HTMLSelectElement>(`select[data-source-picker=${kind}]`);
const options = (kind: string) => [...picker(kind)!.options].map((o) => [o.value, o.textContent]);

describe("the toolbar's sound devices", () => {
  it("names the microphone a recording takes and offers every device by its description, the chosen one selected", async () => {
    render(toolbar());
    await waitFor(() => expect(mic().textContent).toBe("Built-in Audio Analog…"));
    expect(mic().title).toBe("Built-in Audio Analog Stereo");
    expect(options("microphone")).toEqual([
      ["mic", "Built-in Audio Analog Stereo"],
      ["usb", "HD Pro Webcam C920 Stereo Microphone"],
    ]);
    expect(picker("microphone")!.value).toBe("mic");
    expect(options("system-audio")).toEqual([
      ["speaker", "Built-in Speakers"],
      ["hdmi", "HDMI Output"],
    ]);
    expect(picker("microphone")!.getAttribute("aria-label")).toBe("Choose microphone");
  });

  it.each([
    ["microphone", "microphone", "usb"],
    ["system-audio", "system_audio", "hdmi"],
  ])("picking in the %s list saves the choice and shows it", async (kind, backEndKind, name) => {
    render(toolbar());
    await waitFor(() => expect(picker(kind)).not.toBeNull());
    fireEvent.change(picker(kind)!, { target: { value: name } });
    await waitFor(() => expect(fake.callsOf("select_audio_source")).toEqual([{ kind: backEndKind, name }]));
    await waitFor(() => expect(picker(kind)!.value).toBe(name));
    if (kind === "microphone") await waitFor(() => expect(mic().textContent).toBe("HD Pro Webcam C920…"));
  });

  it("meters the system audio while it is on, and stops when it goes off", async () => {
    const { rerender } = render(toolbar({ micEnabled: false, audioEnabled: true }));
    await waitFor(() => expect(fake.callsOf("start_system_audio_monitor")).toHaveLength(1));
    const bar = () => document.querySelector<HTMLElement>("[data-testid=system-audio-level]");
    await waitFor(() => expect(percentOf(bar()!.style.width)).toBeGreaterThan(80));
    expect(fake.callsOf("start_mic_monitor")).toHaveLength(0);
    rerender(toolbar({ micEnabled: false, audioEnabled: false }));
    await waitFor(() => expect(fake.callsOf("stop_system_audio_monitor")).toHaveLength(1));
    expect(bar()).toBeNull();
  });

  it("without the sound server's lists: no picker, and the microphone as the webview lists it", async () => {
    fake.answer("list_audio_sources", () => Promise.reject("cannot connect to the sound server"));
    fake.answer("get_mic_device_name", () => "Default Microphone");
    vi.stubGlobal(
      "navigator",
      Object.assign(Object.create(navigator), {
        mediaDevices: { enumerateDevices: async () => [{ kind: "audioinput", label: "Headset" }], addEventListener: noop, removeEventListener: noop },
      }),
    );
    render(toolbar());
    await waitFor(() => expect(mic().textContent).toBe("Default Microphone"));
    expect(picker("microphone")).toBeNull();
    expect(picker("system-audio")).toBeNull();
    vi.unstubAllGlobals();
  });
});

const percentOf = (text: string) => Number.parseFloat(text);
