// Records the camera window's stream into the recording folder while a screen recording runs: encoded in the
// webview, each 1 s chunk streamed to the back end through one chain (in order, even when a send is slow),
// then finalised or discarded at the stop. Every failure is reported once per recording.
import type { CameraCaptureTarget } from "../shell/page_events";
import { perfUi } from "../startup/perf_ui";
import { outputDirHeader } from "./output_dir_header";
import { CAMERA_BITS_PER_SECOND, CAMERA_CHUNK_MS, chooseRecordingFormat, type CameraContainer, type RecorderSupport } from "./recording_format";

export type RecorderStatus = "idle" | "recording" | "saving";

// A recorded chunk: the webview's Blob (its bytes are read with arrayBuffer()).
export interface ChunkData {
  readonly size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

// The media recorder as this class uses it (the webview's, or a fake in tests).
export interface MediaRecorderLike {
  readonly state: "inactive" | "recording" | "paused";
  ondataavailable: ((event: { data: ChunkData }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onstop: (() => void) | null;
  start(timeslice: number): void;
  stop(): void;
  pause(): void;
  resume(): void;
}

export interface CameraRecorderDeps {
  support: RecorderSupport;
  createRecorder(stream: MediaStream, options: { mimeType: string; videoBitsPerSecond: number }): MediaRecorderLike;
  begin(outputDir: string, container: CameraContainer): Promise<unknown>;
  appendChunk(body: ArrayBuffer, headers: Record<string, string>): Promise<unknown>;
  finalize(outputDir: string, container: CameraContainer): Promise<number>;
  discard(outputDir: string, container: CameraContainer): Promise<unknown>;
  reportError(message: string): Promise<unknown>;
  onStatus?(status: RecorderStatus): void;
}

export interface StopResult {
  saved: boolean;
  error?: string;
}

const text = (error: unknown) => (error instanceof Error ? error.message : typeof error === "string" ? error : JSON.stringify(error));

export class CameraRecorder {
  status: RecorderStatus = "idle";
  captureTarget: CameraCaptureTarget | "" = "";
  private outputDir = "";
  private container: CameraContainer = "webm";
  private recorder: MediaRecorderLike | null = null;
  private chain: Promise<void> = Promise.resolve();
  private failed = false;
  private lastError: string | null = null;
  private reported = false;
  private screenPaused = false;

  constructor(private readonly deps: CameraRecorderDeps) {}

  private setStatus(status: RecorderStatus): void {
    this.status = status;
    this.deps.onStatus?.(status);
  }

  // Whether a recording could start now: "" when it can, else the reason.
  unavailableReason(): string {
    const format = chooseRecordingFormat(this.deps.support);
    return "unavailable" in format ? format.unavailable : "";
  }

  fail(message: string): void {
    this.failed = true;
    this.lastError = message;
    console.error("[CameraRecorder]", message);
    if (this.reported) return;
    this.reported = true;
    this.deps.reportError(message).catch((error) => console.error("[CameraRecorder] Failed to report recorder error:", error));
  }

  async start(stream: MediaStream | null, outputDir: string, captureTarget: CameraCaptureTarget): Promise<void> {
    if (!stream) {
      this.fail("Camera recording could not start because its video stream is unavailable");
      return;
    }
    if (this.recorder) return;
    this.outputDir = outputDir;
    this.captureTarget = captureTarget;
    this.failed = false;
    this.lastError = null;
    this.reported = false;
    const format = chooseRecordingFormat(this.deps.support);
    const container: CameraContainer = "unavailable" in format ? "webm" : format.container;
    this.container = container;
    try {
      if ("unavailable" in format) throw new Error(format.unavailable);
      await this.deps.begin(outputDir, container);
      this.chain = Promise.resolve();
      const recorder = this.deps.createRecorder(stream, { mimeType: format.mimeType, videoBitsPerSecond: CAMERA_BITS_PER_SECOND });
      const headers = { "x-vireoscope-output-dir": outputDirHeader(outputDir), "x-vireoscope-container": container };
      recorder.ondataavailable = (event) => {
        if (!event.data || event.data.size === 0) return;
        const data = event.data;
        // A Blob must not reach the page scheme as a body; its bytes do.
        this.chain = this.chain.then(async () => {
          try {
            await this.deps.appendChunk(await data.arrayBuffer(), headers);
          } catch (error) {
            this.fail(`Failed to persist a camera recording chunk: ${text(error)}`);
          }
        });
      };
      recorder.onerror = (event) => this.fail(`MediaRecorder failed: ${text((event as { error?: unknown })?.error ?? event)}`);
      this.recorder = recorder;
      recorder.start(CAMERA_CHUNK_MS);
      if (this.screenPaused) recorder.pause();
      this.setStatus("recording");
      console.log("[CameraRecorder] Started recording camera to", outputDir);
      // On the page's clock: on a busy machine the log line above can reach the log seconds later.
      perfUi("camera-recording-started", {});
    } catch (error) {
      this.recorder = null;
      this.fail(`Failed to start camera recording: ${text(error)}`);
      await this.deps.discard(outputDir, container).catch((discardError) => console.error("[CameraRecorder] Failed to discard camera startup artifact:", discardError));
    }
  }

  // Whether its MediaRecorder is paused (with the screen recording).
  get paused(): boolean {
    return this.recorder?.state === "paused";
  }

  // Follows the screen recording's pause, so the camera file has nothing of the paused stretch.
  setPaused(paused: boolean): void {
    this.screenPaused = paused;
    const recorder = this.recorder;
    if (!recorder) return;
    if (paused && recorder.state === "recording") recorder.pause();
    else if (!paused && recorder.state === "paused") recorder.resume();
  }

  async stop(): Promise<StopResult> {
    const recorder = this.recorder;
    if (!recorder || recorder.state === "inactive") {
      this.recorder = null;
      this.setStatus("idle");
      return { saved: false, error: this.lastError ?? "Camera recorder was not active" };
    }
    await new Promise<void>((done) => {
      recorder.onstop = () => done();
      recorder.stop();
    });
    this.setStatus("saving");
    await this.chain;
    let saved = false;
    try {
      const bytes = await this.deps.finalize(this.outputDir, this.container);
      saved = !this.failed && bytes > 0;
    } catch (error) {
      this.fail(`Failed to save camera recording: ${text(error)}`);
    }
    if (!saved && this.outputDir) {
      await this.deps.discard(this.outputDir, this.container).catch((error) => console.error("[CameraRecorder] Failed to discard invalid camera recording:", error));
    }
    this.recorder = null;
    this.setStatus("idle");
    return saved ? { saved: true } : { saved: false, error: this.lastError ?? "Camera recording was not saved" };
  }

  // The window is going away: the recorder stops without finalising (the back end discards the file).
  abandon(): void {
    const recorder = this.recorder;
    this.recorder = null;
    if (recorder && recorder.state !== "inactive") {
      recorder.onstop = null;
      recorder.stop();
    }
    this.status = "idle";
  }
}
