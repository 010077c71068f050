// Steps on the editor's preview in the real program, shared by the preview and export scenarios: its video's
// state, pausing it through its own button, seeking it, where a point of the recorded screen lies on the page,
// and what the export's rules make of the recording's own data (click times, the cursor at a time).
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { cursorStateAt, formatShortcutLabel, smoothCursorPath, type FrameEvent, type InputEvent, type RecordingMetadata } from "../../../webui/src/export_rules";
import { crop_picture, picture_of_png, type Picture } from "./pictures";
import { wait_until, type Program } from "./program";

// The cursor's lead over the picture and the smoothing defaults, as the editor's document starts with them.
const CURSOR_SYNC_OFFSET_MS = 35;
const DEFAULT_CURSOR = { smoothing: 0.65, hideWhenIdle: true };

export interface RecordedClick {
  time: number;  // video seconds, from the export's event time base
  x: number;  // on the recorded screen, 0..1 each way
  y: number;
}

export interface VideoState {
  src: string;
  readyState: number;
  paused: boolean;
  ended: boolean;
  time: number;
  seeking: boolean;
}

export function preview_steps(get: () => Program) {
  const video_state = async () => (await get().script("main", `
    const v = document.querySelector("[data-preview-video]");
    return v ? { src: v.src, readyState: v.readyState, paused: v.paused, ended: v.ended, time: v.currentTime, seeking: v.seeking } : null;`)) as VideoState | null;

  const ready = () => wait_until(async () => {
    const s = await video_state();
    return s && s.readyState >= 2 ? s : null;
  }, "the preview's video ready", 60000, 200);

  // The transport's button by its name, clicked with the real pointer when it is there.
  async function press(name: "Play" | "Pause"): Promise<boolean> {
    const selector = `button[aria-label="${name}"]`;
    if (!(await get().script("main", `return document.querySelector('${selector}') ? 1 : 0`))) return false;
    await get().click_on("main", selector);
    return true;
  }

  async function pause(): Promise<void> {
    await wait_until(async () => {
      if ((await video_state())?.paused) return true;
      await press("Pause");
      return null;
    }, "the preview paused", 30000, 300);
  }

  // Two animation frames (or half a second when the page draws none), so what the page paints is on screen.
  const painted = () => get().script_async("main", `const done = arguments[arguments.length - 1];
    setTimeout(() => done(null), 500); requestAnimationFrame(() => requestAnimationFrame(() => done(null)));`);

  // Seeks the paused preview (set again should the time not hold) until it shows the frame there; the preview
  // paints in its own `seeked` handler.
  async function seek(seconds: number): Promise<void> {
    await wait_until(async () => (await get().script("main", `
      const v = document.querySelector("[data-preview-video]");
      if (v.seeking) return null;
      if (Math.abs(v.currentTime - arguments[0]) > 0.001) { v.currentTime = arguments[0]; return null; }
      return v.readyState >= 2 ? 1 : null;`, [seconds])), `the preview at ${seconds} s`, 30000, 200);
    await painted();
  }

  // What the main window shows on the screen, in its page's pixels (X has scale 1 here). WebDriver's own
  // screenshot of the editor can wait without end.
  async function page_picture(): Promise<Picture> {
    await painted();
    const screen = picture_of_png(await get().screen_png());
    const w = await get().x_window("Pennyvale");
    return crop_picture(screen, w.x, w.y, w.width, w.height);
  }

  // A point of the recorded screen (0..1 each way) on the page, through the picture as drawn (zoom and crop
  // included), in the page's own pixels; and the preview box.
  async function page_point(fx: number, fy: number): Promise<{ x: number; y: number; box: { x: number; y: number; width: number; height: number }; ratio: number }> {
    const found = (await get().script("main", `
      const r = document.querySelector("[data-preview-picture]").getBoundingClientRect();
      const b = document.querySelector("[data-preview-box]").getBoundingClientRect();
      const k = window.devicePixelRatio;
      return { x: (r.x + r.width * arguments[0]) * k, y: (r.y + r.height * arguments[1]) * k,
        box: { x: b.x * k, y: b.y * k, width: b.width * k, height: b.height * k }, ratio: k };`, [fx, fy])) as
      { x: number; y: number; box: { x: number; y: number; width: number; height: number }; ratio: number };
    return found;
  }

  // The recording as the editor loads it through the bridge (metadata, frame samples, input events), its clicks
  // at the times the export places them, and the cursor the export draws at a video time.
  async function recorded(folder: string) {
    const answer = async <T>(command: string): Promise<T> => {
      const reply = await get().invoke("main", command, { outputDir: folder });
      if (!("ok" in reply)) throw new Error(`${command}: ${JSON.stringify(reply.err)}`);
      return reply.ok as T;
    };
    const metadata: RecordingMetadata = {
      ...(await answer<RecordingMetadata>("get_recording_metadata")),
      frame_events: await answer<FrameEvent[]>("load_frame_events"),
      events: await answer<InputEvent[]>("load_recording_events"),
    };
    const project = path.join(folder, "project.json");
    const stored = existsSync(project) ? JSON.parse(readFileSync(project, "utf8")).editor_state?.exportState?.cursor : undefined;
    const cursor = { ...DEFAULT_CURSOR, ...stored };
    const samples = smoothCursorPath(metadata.frame_events, metadata.frame_rate, cursor.smoothing, cursor.hideWhenIdle);
    const rate = Math.max(1, metadata.frame_rate);
    const cursor_at = (t: number) =>
      cursorStateAt(metadata, samples, t, Math.round(Math.max(0, t + CURSOR_SYNC_OFFSET_MS / 1000) * rate), CURSOR_SYNC_OFFSET_MS);
    const clicks: RecordedClick[] = formatShortcutLabel(metadata).clicks.filter((c) => !c.right).map(({ time, x, y }) => ({ time, x, y }));
    // The first frame time from half a second after `time` (a click's ring is gone by then) at which the export
    // draws the cursor fully, within two seconds; null when there is none.
    const shown_after = (time: number): number | null => {
      for (let k = Math.ceil((time + 0.5) * rate); k < (time + 2) * rate; k++) if (cursor_at(k / rate).opacity === 1) return k / rate;
      return null;
    };
    return { metadata, clicks, cursor_at, shown_after };
  }

  return { video_state, ready, press, pause, seek, page_point, page_picture, recorded };
}
