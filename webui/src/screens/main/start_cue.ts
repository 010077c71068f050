// The short two-tone cue played just before a recording starts. Its audio output is primed on the user's click
// (a context created and resumed then), because a context made later without a gesture may stay silent.
export const CUE_SAFETY_MS = 100;

type AudioContextMaker = () => AudioContext;

const makeContext: AudioContextMaker = () => new AudioContext();

export class StartCue {
  private primed: AudioContext | null = null;

  constructor(private readonly make: AudioContextMaker = makeContext) {}

  // On the user's click: keep a running context for the cue.
  prime(): void {
    this.close();
    try {
      this.primed = this.make();
      void this.primed.resume().catch(() => {});
    } catch (error) {
      console.error("Audio playback error:", error);
      this.primed = null;
    }
  }

  // Drops the primed context (a cancelled pick or a failed start).
  close(): void {
    const context = this.primed;
    this.primed = null;
    if (context) void context.close().catch(() => {});
  }

  // Plays the cue on the primed context (or a new one) and resolves when it ended, or after 100 ms at the latest;
  // never rejects.
  play(): Promise<void> {
    let context: AudioContext;
    try {
      context = this.primed ?? this.make();
    } catch (error) {
      console.error("Audio playback error:", error);
      return Promise.resolve();
    }
    this.primed = null;
    return new Promise<void>((resolve) => {
      let done = false;
      let safety: ReturnType<typeof setTimeout> | undefined;
      const finish = () => {
        if (done) return;
        done = true;
        clearTimeout(safety);
        void context.close().catch(() => {});
        resolve();
      };
      try {
        const start = context.currentTime;
        const oscillator = context.createOscillator();
        const gain = context.createGain();
        oscillator.type = "sine";
        oscillator.frequency.setValueAtTime(880, start);
        oscillator.frequency.setValueAtTime(1175, start + 0.03);
        gain.gain.setValueAtTime(0, start);
        gain.gain.linearRampToValueAtTime(0.08, start + 0.01);
        gain.gain.setValueAtTime(0.08, start + 0.03);
        gain.gain.linearRampToValueAtTime(0, start + 0.06);
        oscillator.connect(gain);
        gain.connect(context.destination);
        oscillator.onended = finish;
        safety = setTimeout(finish, CUE_SAFETY_MS);
        oscillator.start(start);
        oscillator.stop(start + 0.06);
      } catch (error) {
        console.error("Audio playback error:", error);
        finish();
      }
    });
  }
}
