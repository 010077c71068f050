// The editor's preview while it plays a 1080p30 recording: presented and dropped video frames
// (getVideoPlaybackQuality) and animation frames, first with the cursor, click rings and shortcut labels, then
// with motion blur on over the same stretch of zooms; the peer, in the same run and the same webview: the
// same file in a bare <video> of the preview's size. Goal: presented frames at least 0.9 x the bare video's
// without blur and 0.75 x with it. Blur is measured with the canvas at its full cap and at a smaller one, to
// tell what the cap costs. PV_BENCH_RUNS repeats the four stretches on the same recording (default 1).
//
// The project is a display recording made from the toolbar with clicks and a shortcut every 1.5 s (its
// events give the auto zooms, rings and labels); its picture is then replaced by a moving 1080p30 test
// picture of the same length, so the decoder has real work.
import { it } from "vitest";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { start_program, wait_until, type Program } from "../../tests/ui/harness/program";
import { recording_steps } from "../../tests/ui/harness/recording_steps";

const seconds = Number(process.env.PV_BENCH_SECONDS ?? 10);
const runs = Math.max(1, Number(process.env.PV_BENCH_RUNS ?? 1));
const recording_s = seconds + 4;
// The smaller blur canvas cap measured beside the full one (px on the longer side).
const SMALL_CAP = 960;

interface Playback {
  presented: number;
  dropped: number;
  animation_frames: number;
  blurred_frames: number;
  elapsed_ms: number;
}

// Plays `selector`'s video from `from` for `seconds` and counts what it showed. `start` (a function body)
// starts playback; the counting begins once the video runs past `from`.
async function measure(app: Program, selector: string, from: number, start: string): Promise<Playback> {
  await app.script("main", `const v = document.querySelector(arguments[0]); v.pause(); v.currentTime = arguments[1]; return null;`, [selector, from]);
  await wait_until(async () => (await app.script("main", `const v = document.querySelector(arguments[0]); return !v.seeking && v.readyState >= 2 ? 1 : null;`, [selector])) as number | null,
    "the video at the start of the stretch", 60000, 100);
  await app.script("main", start, [selector]);
  // Counted in the page and picked up when ready: a loaded machine can stretch a stretch past a script's limit.
  await app.script("main", `
    const [selector, seconds] = arguments;
    window.__pvPlayback = null;
    const done = (result) => (window.__pvPlayback = result);
    const v = document.querySelector(selector);
    const from = v.currentTime;
    const begin = () => {
      const q0 = v.getVideoPlaybackQuality();
      const t0 = performance.now();
      let frames = 0, blurred = 0;
      const tick = () => {
        frames++;
        const canvas = document.querySelector("[data-zoom-blur]");
        if (canvas && canvas.style.display === "block") blurred++;
        if (performance.now() - t0 < seconds * 1000) return requestAnimationFrame(tick);
        const q = v.getVideoPlaybackQuality();
        const total = q.totalVideoFrames - q0.totalVideoFrames;
        const dropped = q.droppedVideoFrames - q0.droppedVideoFrames;
        done({ presented: total - dropped, dropped, animation_frames: frames, blurred_frames: blurred, elapsed_ms: performance.now() - t0 });
      };
      requestAnimationFrame(tick);
    };
    const wait = () => (!v.paused && v.currentTime > from + 0.05 ? begin() : setTimeout(wait, 10));
    wait();
    return null;`, [selector, seconds]);
  return wait_until(async () => (await app.script("main", "return window.__pvPlayback")) as Playback | null, "the stretch counted", 600000, 500);
}

const line = (name: string, p: Playback) =>
  `${name.padEnd(36)} presented ${String(p.presented).padStart(4)} (${(p.presented / (p.elapsed_ms / 1000)).toFixed(1).padStart(5)} fps)  dropped ${String(p.dropped).padStart(4)}  animation frames ${String(p.animation_frames).padStart(4)} (${(p.animation_frames / (p.elapsed_ms / 1000)).toFixed(1)} fps)${p.blurred_frames ? `  blurred ${p.blurred_frames}` : ""}`;

it("preview_fps", async () => {
  const app = await start_program();
  const steps = recording_steps(() => app);
  try {
    const before = steps.project_folders();
    await steps.pick_source("display");
    await app.click_on("overlay_monitor_0", "[data-action=start-recording]");
    const folder = await steps.recording_started(before);
    const finalized = steps.finalized_lines();
    const end = Date.now() + recording_s * 1000;
    for (let n = 0; Date.now() < end; n++) {
      const x = 300 + ((n * 373) % 1300);
      const y = 200 + ((n * 211) % 700);
      await app.pointer.move(x - 60, y - 40);
      await app.pointer.move(x, y);
      await steps.recorded_click(x, y);
      if (n % 2 === 1) {
        // Held as a hand holds it: the program reads the keys by polling.
        await app.x.text("xdotool", "keydown", "ctrl+shift+k");
        await new Promise((done) => setTimeout(done, 200));
        await app.x.text("xdotool", "keyup", "ctrl+shift+k");
      }
      await new Promise((done) => setTimeout(done, 1500));  // the recording's content: a click every 1.5 s
    }
    await steps.stop_from_bar(folder, finalized);

    // The moving 1080p30 picture with a tone, as long as the recording.
    const raw = path.join(folder, "raw.mp4");
    const duration = steps.probe(raw).duration;
    execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", `testsrc2=size=1920x1080:rate=30:duration=${duration}`, "-f", "lavfi", "-i", `sine=frequency=440:duration=${duration}`,
      "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "60", "-c:a", "aac", "-shortest", "-y", `${raw}.new.mp4`]);
    execFileSync("mv", [`${raw}.new.mp4`, raw]);

    // The editor again on the project left open, as after a restart.
    const reopen = async (motion_blur: boolean) => {
      const file = path.join(folder, "project.json");
      const document = JSON.parse(readFileSync(file, "utf8"));
      const state = document.editor_state ?? {};
      const exportState = state.exportState ?? {};
      document.editor_state = { ...state, exportState: { ...exportState, layout: { ...(exportState.layout ?? {}), motionBlur: motion_blur } } };
      writeFileSync(file, JSON.stringify(document));
      await app.script_leaving("main", "location.reload();", "window.__pvOldPage = true;");
      await wait_until(async () => (await app.script("main",
        `const v = document.querySelector("[data-preview-video]"); return !window.__pvOldPage && v && v.readyState >= 2 ? 1 : null`).catch(() => null)),
        "the editor's preview again", 60000, 200);
      const pause = 'button[aria-label="Pause"]';
      if (await app.script("main", `return document.querySelector('${pause}') ? 1 : 0`)) await app.click_on("main", pause);
    };
    const play = `document.querySelector('button[aria-label="Play"]').click(); return null;`;
    const play_small = `document.querySelector("[data-zoom-blur]").dataset.maxSide = "${SMALL_CAP}"; ${play}`;
    const from = 1;

    const ratios: string[] = [];
    for (let run = 1; run <= runs; run++) {
      await reopen(false);
      const plain = await measure(app, "[data-preview-video]", from, play);
      await reopen(true);
      const blurred = await measure(app, "[data-preview-video]", from, play);
      await reopen(true);
      const blurred_small = await measure(app, "[data-preview-video]", from, play_small);
      await app.script("main", `document.querySelector('button[aria-label="Pause"]')?.click(); return null;`);
      const bare = await measure_bare(app, from);

      const size = (await app.script("main", `const v = document.getElementById("bare"); return v.style.width + " x " + v.style.height`)) as string;
      const [r_plain, r_blur, r_small] = [plain, blurred, blurred_small].map((p) => (p.presented / bare.presented).toFixed(2));
      ratios.push(`run ${run}: ${r_plain} / ${r_blur} / ${r_small}`);
      // Printed as each run ends, so a run cut short still leaves the ones before it.
      console.log([
        `preview_fps run ${run} of ${runs}: ${seconds} s of a 1920x1080 30 fps recording from ${from} s, drawn at ${size}`,
        line("bare <video>", bare),
        line("preview: cursor, rings, labels", plain),
        line("preview: + motion blur (cap 1920)", blurred),
        line(`preview: + motion blur (cap ${SMALL_CAP})`, blurred_small),
        `ratio presented, preview / bare: ${r_plain} (goal >= 0.9)`,
        `ratio presented, preview with blur / bare: ${r_blur} at cap 1920, ${r_small} at cap ${SMALL_CAP} (goal >= 0.75)`,
      ].join("\n"));
    }
    console.log(`preview_fps ratios (plain / blur 1920 / blur ${SMALL_CAP}): ${ratios.join("; ")}`);
  } finally {
    await app.stop();
  }
}, 3_600_000);

// The peer: the same file, at the preview picture's size, in a bare video over a blank page.
async function measure_bare(app: Program, from: number): Promise<Playback> {
  const src = (await app.script("main", `return document.querySelector("[data-preview-video]").src`)) as string;
  await app.script("main", `
    const r = document.querySelector("[data-preview-video]").getBoundingClientRect();
    document.body.innerHTML = "";
    const v = document.createElement("video");
    v.id = "bare";
    v.src = arguments[0];
    v.style.cssText = "position:fixed;left:0;top:0;width:" + r.width + "px;height:" + r.height + "px;object-fit:fill";
    document.body.appendChild(v);
    return null;`, [src.replace(/\?v=\d+$/, "?v=bare")]);
  await wait_until(async () => (await app.script("main", `return document.getElementById("bare").readyState >= 2 ? 1 : null`)) as number | null, "the bare video", 60000, 100);
  return measure(app, "#bare", from, `document.querySelector(arguments[0]).play(); return null;`);
}
