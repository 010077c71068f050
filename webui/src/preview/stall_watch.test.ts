import { describe, expect, it } from "vitest";
import { SEEK_NUDGE_S, STALL_MS, STALL_STEP_S, StallWatch, type VideoMoment } from "./stall_watch";

const playing = (now: number, time: number, more: Partial<VideoMoment> = {}): VideoMoment => ({ now, time, duration: 27, paused: false, ended: false, seeking: false, ...more });

// Feeds the watch a video whose time only ever changes by the watch's own seeks (a pipeline that takes every
// seek and still does not play), and lists what it asked for.
function stuck_video(watch: StallWatch, from: number, for_ms: number): string[] {
  const asked: string[] = [];
  let time = from;
  for (let now = 0; now <= for_ms; now += 100) {
    const action = watch.observe(playing(now, time));
    if (action.kind === "none") continue;
    asked.push(action.kind === "reload" ? `reload at ${action.at.toFixed(2)}` : action.kind);
    if (action.kind === "seek") {
      watch.observe(playing(now + 50, action.to, { seeking: true }));
      time = action.to;
    }
  }
  return asked;
}

describe("the preview's stall watch", () => {
  it("steps through a seek there, a seek a frame on, a pause and play and a load at that time, though each seek lands", () => {
    const watch = new StallWatch();
    watch.reset(0);
    expect(stuck_video(watch, 19.47, 5 * STALL_MS + 600)).toEqual(["seek", "seek", "restart", "reload at 19.51", "seek"]);
  });

  it("asks for nothing while the time moves, the video is paused or seeking, or the stall is short", () => {
    const cases: [string, VideoMoment[]][] = [
      ["moving", [0, 1, 2, 3, 4].map((s) => playing(s * 1000, s))],
      ["paused", [0, 1, 2, 3].map((s) => playing(s * 1000, 5, { paused: true }))],
      ["seeking", [0, 1, 2, 3].map((s) => playing(s * 1000, 5, { seeking: true }))],
      ["short", [playing(0, 5), playing(STALL_MS - 10, 5)]],
    ];
    for (const [name, moments] of cases) {
      const watch = new StallWatch();
      watch.reset(0);
      expect(
        moments.map((m) => watch.observe(m).kind),
        name,
      ).toEqual(moments.map(() => "none"));
    }
  });

  it("starts over once the video plays on by itself, and says buffering only while it recovers", () => {
    const watch = new StallWatch();
    watch.reset(0);
    watch.observe(playing(0, 3));
    const first = watch.observe(playing(STALL_MS, 3));
    // The same frame, though not the very time: the webview passes no seek for that to its pipeline.
    expect(first).toMatchObject({ kind: "seek", to: 3 + SEEK_NUDGE_S });
    expect(watch.observe(playing(STALL_MS + 100, 3))).toEqual({ kind: "none", buffering: true });
    expect(watch.observe(playing(STALL_MS + 200, 3 + STALL_STEP_S * 2))).toEqual({ kind: "none", buffering: false });
    // A new stall begins again with a seek to the same frame.
    watch.observe(playing(4000, 3.2));
    expect(watch.observe(playing(4000 + STALL_MS, 3.2))).toMatchObject({ kind: "seek", to: 3.2 + SEEK_NUDGE_S });
  });

  it("never seeks past the video's end", () => {
    const watch = new StallWatch();
    watch.reset(0);
    const end = 27 - STALL_STEP_S / 2;
    watch.observe(playing(0, end));
    watch.observe(playing(STALL_MS, end));
    watch.observe(playing(STALL_MS + 50, end, { seeking: true }));
    watch.observe(playing(STALL_MS + 100, end));
    expect(watch.observe(playing(2 * STALL_MS + 200, end))).toMatchObject({ kind: "seek", to: 27 });
  });
});
