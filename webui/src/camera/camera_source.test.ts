import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CameraSource, MAX_REACQUISITIONS, REACQUIRE_DELAY_MS, STABLE_STREAM_MS, type CameraSourceDeps } from "./camera_source";

class FakeTrack extends EventTarget {
  stopped = false;
  stop() {
    this.stopped = true;
  }
  getSettings() {
    return { width: 1280, height: 720, frameRate: 30 };
  }
}
const fakeStream = () => {
  const track = new FakeTrack();
  return { track, stream: { getTracks: () => [track], getVideoTracks: () => [track] } as unknown as MediaStream };
};

let busy: boolean;
let paused: boolean;
let events: string[];
let tracks: FakeTrack[];

function source(over: Partial<CameraSourceDeps> = {}) {
  return new CameraSource({
    enumerateDevices: async () => [{ kind: "videoinput" }],
    getUserMedia: async () => {
      const { track, stream } = fakeStream();
      tracks.push(track);
      return stream;
    },
    recorderBusy: () => busy,
    recorderPaused: () => paused,
    failRecording: (m) => events.push(`fail ${m}`),
    reportError: (m) => events.push(`error ${m}`),
    onStream: (s) => events.push(s ? "stream" : "no stream"),
    onStatus: (s) => events.push(s),
    ...over,
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  busy = false;
  paused = false;
  events = [];
  tracks = [];
  for (const level of ["log", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("camera source", () => {
  it.each(["mute", "ended"])("a track %s while idle: three reacquisitions, 800 ms apart", async (how) => {
    const camera = source();
    await camera.acquire();
    expect(events).toEqual(["no stream", "stream", "active"]);
    for (let n = 1; n <= MAX_REACQUISITIONS + 1; ++n) {
      tracks.at(-1)!.dispatchEvent(new Event(how));
      await vi.advanceTimersByTimeAsync(REACQUIRE_DELAY_MS - 1);
      const before = tracks.length;
      await vi.advanceTimersByTimeAsync(1);
      // After the third the stream is kept as lost: nothing more is tried.
      expect(tracks.length).toBe(n <= MAX_REACQUISITIONS ? before + 1 : before);
    }
    expect(tracks).toHaveLength(1 + MAX_REACQUISITIONS);
    expect(camera.retries).toBe(MAX_REACQUISITIONS);
  });

  it("a stream that lasts makes the reacquisitions start over", async () => {
    const camera = source();
    await camera.acquire();
    tracks[0].dispatchEvent(new Event("ended"));
    await vi.advanceTimersByTimeAsync(REACQUIRE_DELAY_MS);
    expect(camera.retries).toBe(1);
    await vi.advanceTimersByTimeAsync(STABLE_STREAM_MS);
    expect(camera.retries).toBe(0);
  });

  // A paused recorder mutes its own track: that mute loses nothing, an end still does.
  it.each([
    ["mute", false, ["fail Camera stream was muted during recording"]],
    ["ended", false, ["fail Camera stream ended during recording"]],
    ["mute", true, []],
    ["ended", true, ["fail Camera stream ended during recording"]],
  ])("a track %s while recording (paused: %s)", async (how, is_paused, failures) => {
    const camera = source();
    await camera.acquire();
    busy = true;
    paused = is_paused as boolean;
    tracks[0].dispatchEvent(new Event(how as string));
    await vi.advanceTimersByTimeAsync(REACQUIRE_DELAY_MS * 2);
    expect(events.filter((e) => e.startsWith("fail"))).toEqual(failures);
    expect(tracks).toHaveLength(1);
  });

  it("no camera at all, and a refused one, are reported", async () => {
    await source({ enumerateDevices: async () => [{ kind: "audioinput" }] }).acquire();
    expect(events).toEqual(["no stream", "error", "error No camera devices found"]);
    events = [];
    await source({ getUserMedia: async () => Promise.reject(new DOMException("denied", "NotAllowedError")) }).acquire();
    expect(events).toEqual(["no stream", "error", "error NotAllowedError: denied"]);
  });
});
