// The camera window's stream: acquired on open, and again (up to 3 times, 800 ms apart) when its track is
// muted or ends while no recording runs; during a recording that fails the recording instead.
export const CAMERA_CONSTRAINTS: MediaStreamConstraints = {
  video: {
    width: { ideal: 1280, max: 1280 },
    height: { ideal: 720, max: 720 },
    frameRate: { ideal: 30, max: 30 },
    facingMode: "user",
  },
  audio: false,
};
export const REACQUIRE_DELAY_MS = 800;
export const MAX_REACQUISITIONS = 3;
// A stream that lasts this long counts as good again: the reacquisitions start over. Counting from every
// success instead would reacquire an unplugged camera (whose new track ends at once) for ever.
export const STABLE_STREAM_MS = 5000;

export type CameraStatus = "loading" | "active" | "error";

export interface CameraSourceDeps {
  enumerateDevices(): Promise<{ kind: string }[]>;
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
  // The recorder is not idle: a lost track fails the recording.
  recorderBusy(): boolean;
  // The recorder is paused with the screen recording. This webview's MediaRecorder mutes the track it records
  // for as long as it is paused (and unmutes it on resume), so a mute then is its own doing, not a lost camera.
  recorderPaused(): boolean;
  failRecording(message: string): void;
  reportError(message: string): void;
  onStream(stream: MediaStream | null): void;
  onStatus(status: CameraStatus): void;
}

const text = (error: unknown) => (error instanceof Error ? `${error.name}: ${error.message}` : String(error));
const shown = (value: number | undefined) => (value === undefined ? "?" : String(value));

export class CameraSource {
  stream: MediaStream | null = null;
  retries = 0;
  private disposed = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private stable: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly deps: CameraSourceDeps) {}

  private release(): void {
    this.stream?.getTracks().forEach((track) => track.stop());
    this.stream = null;
    this.deps.onStream(null);
  }

  async acquire(): Promise<void> {
    this.release();
    console.log("[Camera] Checking for camera devices...");
    const devices = await this.deps.enumerateDevices().catch(() => []);
    if (!devices.some((d) => d.kind === "videoinput")) {
      console.warn("[Camera] No camera devices found on this system");
      this.deps.onStatus("error");
      this.deps.reportError("No camera devices found");
      return;
    }
    console.log(`[Camera] Acquiring camera (attempt ${this.retries + 1})`);
    let stream: MediaStream;
    try {
      stream = await this.deps.getUserMedia(CAMERA_CONSTRAINTS);
    } catch (error) {
      if (this.disposed) return;
      console.error("[Camera] getUserMedia failed:", error);
      this.deps.onStatus("error");
      this.deps.reportError(text(error));
      return;
    }
    if (this.disposed) {
      stream.getTracks().forEach((track) => track.stop());
      return;
    }
    this.stream = stream;
    if (this.stable !== null) clearTimeout(this.stable);
    this.stable = setTimeout(() => {
      this.stable = null;
      if (this.stream === stream) this.retries = 0;
    }, STABLE_STREAM_MS);
    const track = stream.getVideoTracks()[0];
    const settings = track?.getSettings?.() ?? {};
    console.log(`[Camera] Active stream: ${shown(settings.width)}x${shown(settings.height)} @ ${shown(settings.frameRate)}fps`);
    for (const video of stream.getVideoTracks()) {
      video.addEventListener("mute", () => this.lost(stream, "muted"));
      video.addEventListener("ended", () => this.lost(stream, "ended"));
    }
    this.deps.onStream(stream);
    this.deps.onStatus("active");
  }

  private lost(stream: MediaStream, how: "muted" | "ended"): void {
    if (stream !== this.stream || this.disposed) return;
    if (this.deps.recorderBusy()) {
      if (how === "muted" && this.deps.recorderPaused()) return;
      this.deps.failRecording(how === "muted" ? "Camera stream was muted during recording" : "Camera stream ended during recording");
      return;
    }
    console.warn(how === "muted" ? `[Camera] Track muted, will retry in ${REACQUIRE_DELAY_MS}ms` : "[Camera] Track ended, will retry");
    if (this.retries >= MAX_REACQUISITIONS || this.timer !== null) return;
    this.retries += 1;
    this.timer = setTimeout(() => {
      this.timer = null;
      if (!this.disposed) void this.acquire();
    }, REACQUIRE_DELAY_MS);
  }

  dispose(): void {
    this.disposed = true;
    if (this.timer !== null) clearTimeout(this.timer);
    if (this.stable !== null) clearTimeout(this.stable);
    this.timer = null;
    this.stable = null;
    this.stream?.getTracks().forEach((track) => track.stop());
    this.stream = null;
  }
}
