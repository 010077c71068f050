// The document's saving and history, the output size and the metadata retries.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Autosave, type SaveStatus } from "./autosave";
import { canRedo, canUndo, currentEntry, pushHistory, redo, startHistory, undo } from "./history";
import { exportOutputSize } from "./output_size";
import { loadRecordingMetadata, type MetadataSource } from "./metadata_load";
import type { RecordingMetadata } from "../shell/commands";

describe("autosave", () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  function harness(save: (value: number) => Promise<unknown>) {
    const statuses: SaveStatus[] = [];
    const autosave = new Autosave<number>({ save, onStatus: (s) => statuses.push(s) });
    return { autosave, statuses };
  }

  it("saves three edits within 600 ms once, with the last value", async () => {
    const saved: number[] = [];
    const { autosave, statuses } = harness(async (v) => void saved.push(v));
    autosave.enable();
    autosave.changed(1);
    await vi.advanceTimersByTimeAsync(200);
    autosave.changed(2);
    await vi.advanceTimersByTimeAsync(200);
    autosave.changed(3);
    await vi.advanceTimersByTimeAsync(599);
    expect(saved).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(saved).toEqual([3]);
    expect(statuses.at(-1)).toBe("saved");
  });

  it("runs a slow save and the one queued behind it in order, never overlapping, the last setting the status", async () => {
    const log: string[] = [];
    let running = 0;
    const { autosave, statuses } = harness(async (v) => {
      running++;
      expect(running).toBe(1);
      log.push(`start ${v}`);
      await new Promise((done) => setTimeout(done, v === 1 ? 2000 : 10));
      log.push(`end ${v}`);
      running--;
      if (v === 1) throw new Error("disk full");
    });
    autosave.enable();
    autosave.changed(1);
    await vi.advanceTimersByTimeAsync(700);
    autosave.changed(2);
    await vi.advanceTimersByTimeAsync(700);
    expect(log).toEqual(["start 1"]);
    await vi.advanceTimersByTimeAsync(3000);
    expect(log).toEqual(["start 1", "end 1", "start 2", "end 2"]);
    // The first failed, but a later save was queued: only the last one's result shows.
    expect(statuses.at(-1)).toBe("saved");
    expect(statuses).not.toContain("error");
  });

  it("shows an error when the last save fails", async () => {
    const { autosave, statuses } = harness(async () => Promise.reject("no space"));
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    autosave.enable();
    autosave.changed(1);
    await vi.advanceTimersByTimeAsync(600);
    expect(statuses.at(-1)).toBe("error");
    expect(quiet).toHaveBeenCalledWith("Failed to autosave project:", "no space");
    quiet.mockRestore();
  });

  it("never saves before the document loaded, neither on a change nor on close", async () => {
    const saved: number[] = [];
    const { autosave, statuses } = harness(async (v) => void saved.push(v));
    autosave.changed(1);
    await vi.advanceTimersByTimeAsync(1000);
    await autosave.flush(2);
    expect(saved).toEqual([]);
    expect(statuses).toEqual([]);
  });

  it("saves at once on close, cancelling the pending timer", async () => {
    const saved: number[] = [];
    const { autosave } = harness(async (v) => void saved.push(v));
    autosave.enable();
    autosave.changed(4);
    await autosave.flush();
    await vi.advanceTimersByTimeAsync(1000);
    expect(saved).toEqual([4]);
  });
});

describe("history", () => {
  it("after 45 changes undo reaches back 40 entries", () => {
    let h = startHistory(0);
    for (let i = 1; i <= 45; i++) h = pushHistory(h, i);
    let steps = 0;
    while (canUndo(h)) {
      h = undo(h);
      steps++;
    }
    expect(steps).toBe(39);
    expect(currentEntry(h)).toBe(6);
    expect(canRedo(h)).toBe(true);
  });

  it("drops redo entries on a change and restores without appending", () => {
    let h = pushHistory(pushHistory(startHistory("a"), "b"), "c");
    h = undo(undo(h));
    expect(currentEntry(h)).toBe("a");
    h = redo(h);
    expect(h.entries).toEqual(["a", "b", "c"]);
    h = pushHistory(h, "d");
    expect(h.entries).toEqual(["a", "b", "d"]);
    expect(canRedo(h)).toBe(false);
    expect(canUndo(startHistory(1))).toBe(false);
  });
});

describe("exportOutputSize", () => {
  it.each([
    ["16:9", "1080p", 1920, 1080, 1920, 1080],
    ["9:16", "1080p", 1920, 1080, 1080, 1920],
    ["1:1", "1080p", 1920, 1080, 1080, 1080],
    ["4:5", "1080p", 1920, 1080, 1080, 1350],
    ["16:9", "4k", 1920, 1080, 3840, 2160],
    ["source", "1080p", 2560, 1600, 1728, 1080],
    ["source", "source", 1366, 767, 1366, 767],
    ["16:9", "source", 1280, 720, 1280, 720],
  ])("%s at %s from %s x %s is %s x %s", (aspect, resolution, w, h, width, height) => {
    expect(exportOutputSize(aspect, resolution, w, h)).toEqual({ width, height });
  });
});

describe("metadata retries", () => {
  const row = { screen_width: 1920 } as RecordingMetadata;

  function source(failures: unknown[]): MetadataSource & { waits: number[]; calls: number } {
    const s = {
      waits: [] as number[],
      calls: 0,
      metadata: async () => {
        const failure = failures[s.calls++];
        if (failure !== undefined) throw failure;
        return row;
      },
      frameEvents: async () => [{ frame_index: 0, mouse_x: 1, mouse_y: 2, cursor_type: "arrow" as const }],
      inputEvents: async () => Promise.reject("broken"),
      wait: async (ms: number) => void s.waits.push(ms),
      cancelled: () => false,
    };
    return s;
  }

  beforeEach(() => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ["succeeds after two 'no rows'", ["no rows returned", "Query returned no rows"], true, 3, [300, 300]],
    ["gives up after 5 attempts, 4 waits of 300 ms", Array(5).fill("no rows"), false, 5, [300, 300, 300, 300]],
    ["stops at once on another error", ["database is locked"], false, 1, []],
  ])("%s", async (_, failures, found, calls, waits) => {
    const s = source(failures);
    const metadata = await loadRecordingMetadata(s);
    expect(metadata !== null).toBe(found);
    expect(s.calls).toBe(calls);
    expect(s.waits).toEqual(waits);
  });

  it("fills in the frame events and an empty input list when those fail", async () => {
    const metadata = await loadRecordingMetadata(source([]));
    expect(metadata?.frame_events).toHaveLength(1);
    expect(metadata?.events).toEqual([]);
    expect(console.warn).toHaveBeenCalledWith("Failed to load input events:", "broken");
  });

  it("warns with the attempts left", async () => {
    await loadRecordingMetadata(source(["no rows"]));
    expect(console.warn).toHaveBeenCalledWith("Metadata not ready yet, retrying... (4 left)");
  });
});
