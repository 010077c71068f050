import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CameraRecorder, type CameraRecorderDeps, type ChunkData, type MediaRecorderLike } from "./camera_recorder";
import { outputDirHeader } from "./output_dir_header";
import { chooseRecordingFormat } from "./recording_format";

class FakeRecorder implements MediaRecorderLike {
  state: "inactive" | "recording" | "paused" = "inactive";
  ondataavailable: ((event: { data: ChunkData }) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  onstop: (() => void) | null = null;
  calls: string[] = [];
  start() {
    this.state = "recording";
    this.calls.push("start");
  }
  pause() {
    this.state = "paused";
    this.calls.push("pause");
  }
  resume() {
    this.state = "recording";
    this.calls.push("resume");
  }
  stop() {
    this.state = "inactive";
    this.calls.push("stop");
    queueMicrotask(() => this.onstop?.());
  }
  chunk(text: string) {
    const bytes = new TextEncoder().encode(text);
    this.ondataavailable?.({ data: { size: bytes.length, arrayBuffer: async () => bytes.buffer.slice(0) as ArrayBuffer } });
  }
}

const stream = {} as MediaStream;
let recorder: FakeRecorder;
let sent: string[];
let log: string[];

function deps(over: Partial<CameraRecorderDeps> = {}): CameraRecorderDeps {
  return {
    support: { available: true, isTypeSupported: (t) => t === "video/mp4" },
    createRecorder: () => (recorder = new FakeRecorder()),
    begin: async (dir, container) => log.push(`begin ${dir} ${container}`),
    appendChunk: async (body) => void sent.push(new TextDecoder().decode(body)),
    finalize: async () => (log.push("finalize"), sent.length * 10),
    discard: async () => log.push("discard"),
    reportError: async (message) => log.push(`error ${message}`),
    ...over,
  };
}

beforeEach(() => {
  sent = [];
  log = [];
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("camera recorder", () => {
  it("sends chunks strictly in order while one send is slow, and saves", async () => {
    let release: () => void = () => {};
    const slow = new Promise<void>((done) => (release = done));
    const camera = new CameraRecorder(
      deps({
        appendChunk: async (body) => {
          const text = new TextDecoder().decode(body);
          if (text === "a") await slow;
          sent.push(text);
        },
      }),
    );
    await camera.start(stream, "/rec/one", "display");
    expect(log).toEqual(["begin /rec/one mp4"]);
    recorder.chunk("a");
    recorder.chunk("b");
    recorder.chunk("c");
    await new Promise((done) => setTimeout(done, 5));
    expect(sent).toEqual([]);
    release();
    expect(await camera.stop()).toEqual({ saved: true });
    expect(sent).toEqual(["a", "b", "c"]);
    expect(log).toEqual(["begin /rec/one mp4", "finalize"]);
  });

  it("a rejected chunk fails the recording, later chunks still go, and the stop discards", async () => {
    const camera = new CameraRecorder(
      deps({
        appendChunk: async (body) => {
          const text = new TextDecoder().decode(body);
          if (text === "b") throw "disk full";
          sent.push(text);
        },
      }),
    );
    await camera.start(stream, "/rec/two", "window");
    recorder.chunk("a");
    recorder.chunk("b");
    recorder.chunk("c");
    expect(await camera.stop()).toEqual({ saved: false, error: "Failed to persist a camera recording chunk: disk full" });
    expect(sent).toEqual(["a", "c"]);
    expect(log).toEqual(["begin /rec/two mp4", "error Failed to persist a camera recording chunk: disk full", "finalize", "discard"]);
  });

  it("reports a failure once per recording", async () => {
    const camera = new CameraRecorder(deps());
    await camera.start(stream, "/rec/three", "display");
    camera.fail("Camera stream ended during recording");
    camera.fail("Camera stream muted during recording");
    expect(log.filter((l) => l.startsWith("error"))).toEqual(["error Camera stream ended during recording"]);
    expect(await camera.stop()).toEqual({ saved: false, error: "Camera stream muted during recording" });
  });

  it.each([["without a start", null, "Camera recorder was not active"]])("stop %s answers not saved", async (_, __, error) => {
    expect(await new CameraRecorder(deps()).stop()).toEqual({ saved: false, error });
  });

  it("without a stream the start fails and says why", async () => {
    const camera = new CameraRecorder(deps());
    await camera.start(null, "/rec/x", "display");
    expect(log).toEqual(["error Camera recording could not start because its video stream is unavailable"]);
  });

  it("a failed begin discards what it may have left", async () => {
    const camera = new CameraRecorder(deps({ begin: async () => Promise.reject("no folder") }));
    await camera.start(stream, "/rec/x", "display");
    expect(log).toEqual(["error Failed to start camera recording: no folder", "discard"]);
    expect(camera.status).toBe("idle");
  });

  it("follows the screen recording's pause, also when it starts paused", async () => {
    const camera = new CameraRecorder(deps());
    camera.setPaused(true);
    await camera.start(stream, "/rec/p", "display");
    expect(recorder.calls).toEqual(["start", "pause"]);
    expect(camera.paused).toBe(true);
    camera.setPaused(false);
    expect(camera.paused).toBe(false);
    camera.setPaused(true);
    expect(recorder.calls).toEqual(["start", "pause", "resume", "pause"]);
    expect(camera.paused).toBe(true);
  });

  it("sends the folder as base64url UTF-8 and the container in the chunk headers", async () => {
    const headers: Record<string, string>[] = [];
    const camera = new CameraRecorder(deps({ appendChunk: async (_, h) => void headers.push(h) }));
    await camera.start(stream, "/tmp/é", "area");
    recorder.chunk("x");
    await camera.stop();
    expect(headers).toEqual([{ "x-vireoscope-output-dir": "L3RtcC_DqQ", "x-vireoscope-container": "mp4" }]);
    expect(outputDirHeader("/tmp/é")).toBe("L3RtcC_DqQ");
  });
});

describe("recording format", () => {
  it.each([
    [["video/mp4;codecs=h264", "video/webm"], { mimeType: "video/mp4;codecs=h264", container: "mp4" }],
    [["video/webm;codecs=vp8", "video/webm"], { mimeType: "video/webm;codecs=vp8", container: "webm" }],
    [[], { unavailable: "No supported camera recording format is available" }],
  ])("supported %j", (types, expected) => {
    expect(chooseRecordingFormat({ available: true, isTypeSupported: (t) => (types as string[]).includes(t) })).toEqual(expected);
  });
  it("without a media recorder", () => {
    expect(chooseRecordingFormat({ available: false, isTypeSupported: () => true })).toEqual({ unavailable: "MediaRecorder is unavailable" });
  });
});
