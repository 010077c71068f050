// Notices a playing video whose time stands still (the media pipeline may stop after a seek) and says how to set
// it going again: a seek to the same frame first; if the time still stands, a seek one frame on (a pipeline stuck
// on one frame can refuse the same position); then a pause and play; then the source loaded again at that time,
// which builds the whole pipeline anew (on a loaded machine one was seen taking every seek and the pause and play
// and still never reaching its next frame). The time a recovery seek lands on is not progress: counting it as
// motion would keep the watch from ever reaching the later steps.

// How far past its time a video is sought to stay on its frame: the element passes no seek to its media
// pipeline for the very time it stands at (it only fires the events), and a millisecond is the same frame.
export const SEEK_NUDGE_S = 0.001;
// A playing video whose time has not moved for this long has stalled.
export const STALL_MS = 1500;
// How far a second recovery seeks past a stalled time: about a frame.
export const STALL_STEP_S = 0.04;
// Closer than this to where a recovery seek went is still that seek's time, not playback.
const LANDED_S = 0.005;

export interface VideoMoment {
  now: number; // ms
  time: number; // the element's currentTime, s
  duration: number;
  paused: boolean;
  ended: boolean;
  seeking: boolean;
}

export type StallAction = { kind: "none"; buffering: boolean } | { kind: "seek"; to: number; why: string } | { kind: "restart"; why: string } | { kind: "reload"; at: number; why: string };

export class StallWatch {
  private time = -1;
  private since = 0;
  private attempts = 0; // recoveries tried since the time last moved by itself
  private seekedTo: number | null = null;

  // Playback (re)started: the time is watched afresh.
  reset(now: number): void {
    this.time = -1;
    this.since = now;
    this.attempts = 0;
    this.seekedTo = null;
  }

  observe(m: VideoMoment): StallAction {
    const landed = this.seekedTo !== null && Math.abs(m.time - this.seekedTo) < LANDED_S;
    if (m.time !== this.time && !landed) {
      this.attempts = 0;
      this.seekedTo = null;
    }
    if (m.paused || m.ended || m.seeking || m.time !== this.time) {
      this.time = m.time;
      this.since = m.now;
      return { kind: "none", buffering: this.attempts > 0 && !m.paused && !m.ended };
    }
    if (m.now - this.since < STALL_MS) return { kind: "none", buffering: this.attempts > 0 };
    const attempt = this.attempts++ % 4;
    this.since = m.now;
    if (attempt === 2) return { kind: "restart", why: `Stalled at ${m.time.toFixed(2)} s; pausing and playing` };
    if (attempt === 3) return { kind: "reload", at: m.time, why: `Stalled at ${m.time.toFixed(2)} s; loading the video again there` };
    const end = Number.isFinite(m.duration) ? m.duration : Infinity;
    const to = Math.min(m.time + (attempt === 0 ? SEEK_NUDGE_S : STALL_STEP_S), end);
    this.seekedTo = to;
    return { kind: "seek", to, why: `Stalled at ${m.time.toFixed(2)} s; ${attempt === 0 ? "seeking there again" : "seeking a frame on"}` };
  }
}
