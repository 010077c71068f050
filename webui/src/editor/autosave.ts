// The editor's autosave: a change (re)starts a 600 ms timer; when it fires, a save is queued behind the one
// still running, so saves never overlap and run in the order queued. Only the last queued save sets the status.
// Nothing is saved until the document loaded: a failed load is never overwritten with defaults.
export const AUTOSAVE_DELAY_MS = 600;

export type SaveStatus = "saved" | "saving" | "error";

export interface AutosaveOptions<T> {
  save: (value: T) => Promise<unknown>;
  onStatus: (status: SaveStatus) => void;
  delayMs?: number;
}

export class Autosave<T> {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private tail: Promise<void> = Promise.resolve();
  private queued = 0;
  private latest: T | null = null;
  private enabled = false;

  constructor(private readonly options: AutosaveOptions<T>) {}

  // Called once the document has loaded; before that every change is ignored.
  enable(): void {
    this.enabled = true;
  }

  get isEnabled(): boolean {
    return this.enabled;
  }

  changed(value: T): void {
    if (!this.enabled) return;
    this.latest = value;
    this.options.onStatus("saving");
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.queue(value);
    }, this.options.delayMs ?? AUTOSAVE_DELAY_MS);
  }

  // Saves the newest value at once (the close-time save), behind any save still running; resolves when done
  // and rejects with the save's failure. Does nothing when the document never loaded.
  flush(value?: T): Promise<void> {
    if (!this.enabled) return Promise.resolve();
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    const chosen = value ?? this.latest;
    if (chosen === null) return this.tail;
    return this.queue(chosen, true);
  }

  // Stops the pending timer (the editor went away); running saves finish.
  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.enabled = false;
  }

  private queue(value: T, rethrow = false): Promise<void> {
    const ticket = ++this.queued;
    const run = this.tail.then(() => this.options.save(value));
    this.tail = run.then(
      () => {
        if (ticket === this.queued) this.options.onStatus("saved");
      },
      (error) => {
        console.error("Failed to autosave project:", error);
        if (ticket === this.queued) this.options.onStatus("error");
      },
    );
    return rethrow ? run.then(() => undefined) : this.tail;
  }
}
