import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StartCue } from "./start_cue";

// A context that records what the cue schedules; its oscillator never ends by itself unless told to.
function fakeContext(log: string[], endOnStop: boolean) {
  const param = (name: string) => ({
    setValueAtTime: (v: number, t: number) => log.push(`${name} = ${v} @ ${t.toFixed(3)}`),
    linearRampToValueAtTime: (v: number, t: number) => log.push(`${name} -> ${v} @ ${t.toFixed(3)}`),
  });
  const oscillator = {
    type: "",
    frequency: param("frequency"),
    onended: null as null | (() => void),
    connect: () => {},
    start: () => log.push("start"),
    stop: (t: number) => {
      log.push(`stop @ ${t.toFixed(3)}`);
      if (endOnStop) setTimeout(() => oscillator.onended?.(), 60);
    },
  };
  return {
    currentTime: 1,
    destination: {},
    resume: async () => log.push("resume"),
    close: async () => log.push("close"),
    createOscillator: () => oscillator,
    createGain: () => ({ gain: param("gain"), connect: () => {} }),
  } as unknown as AudioContext;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("start cue", () => {
  it("plays 880 then 1175 Hz under a 10 ms rise, a hold to 30 ms and a fall to 60 ms, on the primed context", async () => {
    const log: string[] = [];
    const made: string[] = [];
    const cue = new StartCue(() => (made.push("context"), fakeContext(log, true)));
    cue.prime();
    const played = cue.play();
    await vi.advanceTimersByTimeAsync(60);
    await played;
    expect(made).toEqual(["context"]);
    expect(log).toEqual([
      "resume",
      "frequency = 880 @ 1.000",
      "frequency = 1175 @ 1.030",
      "gain = 0 @ 1.000",
      "gain -> 0.08 @ 1.010",
      "gain = 0.08 @ 1.030",
      "gain -> 0 @ 1.060",
      "start",
      "stop @ 1.060",
      "close",
    ]);
  });

  it("resolves after 100 ms when the oscillator never reports its end", async () => {
    const log: string[] = [];
    const cue = new StartCue(() => fakeContext(log, false));
    let resolved = false;
    void cue.play().then(() => (resolved = true));
    await vi.advanceTimersByTimeAsync(99);
    expect(resolved).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(resolved).toBe(true);
    expect(log.at(-1)).toBe("close");
  });

  it("never fails when no audio output can be made", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const cue = new StartCue(() => {
      throw new Error("no audio");
    });
    cue.prime();
    await expect(cue.play()).resolves.toBeUndefined();
  });
});
