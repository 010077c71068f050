// jsdom has no media playback: play, pause and load of every media element do nothing (restored by
// vi.restoreAllMocks).
import { vi } from "vitest";

export function stubMediaPlayback(): void {
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
}
