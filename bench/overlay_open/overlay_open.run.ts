// Opens and cancels the selection mode again and again, and prints how long the overlay page took from the
// command to its first frame: first without a compositing manager (the overlay shows a picture of the
// screen), then with one (the desktop shows through). Goal: the first median at most 1.2 times the second.
import { it } from "vitest";
import { start_program, wait_until, type Program } from "../../tests/ui/harness/program";

const runs = Number(process.env.PV_BENCH_RUNS ?? 10);

// "2026-12-14T09:30:01.123456Z  INFO ..." → milliseconds since the epoch.
function stamp(line: string): number {
  const iso = /^(\S+)Z/.exec(line)?.[1];
  return iso ? Date.parse(`${iso.slice(0, 23)}Z`) : NaN;
}

async function one_open(app: Program, expect_backdrop: boolean): Promise<number> {
  const lines_before = app.log().split("\n").length;
  const reply = await app.invoke("main", "enter_multiscreen_selection_mode", { micEnabled: false, audioEnabled: false });
  if (!("ok" in reply)) throw new Error(`enter failed: ${JSON.stringify(reply)}`);
  const [entered, painted, lines] = await wait_until(async () => {
    const lines = app.log().split("\n").slice(lines_before - 1);
    const start = lines.find((l) => l.includes("Entering multiscreen selection mode"));
    const paint = lines.find((l) => l.includes("[PERF_UI] overlay-first-paint"));
    return start && paint ? ([start, paint, lines] as const) : null;
  }, "the overlay's first frame", 60000, 5);
  // Where the time went: the monitors listed, the overlay page started, its first frame.
  const boot = lines.find((l) => l.includes("webview-boot") && l.includes('"mode":"overlay"'));
  const listed = lines.find((l) => l.includes("Detected"));
  const boot_at = boot ? Number(/"at_ms":(\d+)/.exec(boot)?.[1]) : NaN;
  stages.push([listed ? stamp(listed) - stamp(entered) : NaN, boot_at - stamp(entered)]);
  if (painted.includes(`"backdrop":${!expect_backdrop}`)) throw new Error(`unexpected backdrop state: ${painted}`);
  const at = Number(/"at_ms":(\d+)/.exec(painted)?.[1]);
  await app.invoke("main", "exit_multiscreen_selection_mode");
  await app.wait_x(/^Overlay$/, (ws) => ws.length === 0, "the overlay closed");
  await app.until_x("Pennyvale", (w) => w.viewable, "main back");
  return at - stamp(entered);
}

const stages: [number, number][] = [];

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

it("overlay_open", async () => {
  const app = await start_program({ compositor: false });
  try {
    const figures: Record<string, number[]> = { backdrop: [], composited: [] };
    await one_open(app, true);  // the first page load of the run warms WebKit's caches
    for (let i = 0; i < runs; ++i) figures.backdrop.push(await one_open(app, true));
    await app.x.start_compositor();
    await wait_until(async () => ((await app.invoke("main", "plugin:window|is_visible")) as { ok: boolean }).ok, "main");
    await one_open(app, false).catch(() => one_open(app, false));  // GDK sees the compositor a moment later
    for (let i = 0; i < runs; ++i) figures.composited.push(await one_open(app, false));
    const backdrop = median(figures.backdrop);
    const composited = median(figures.composited);
    console.log(`overlay_open: ${runs} runs each on 1920x1080`);
    console.log(`  without compositor (picture): median ${backdrop} ms, all ${figures.backdrop.join(" ")}`);
    console.log(`  with compositor:              median ${composited} ms, all ${figures.composited.join(" ")}`);
    console.log(`  ratio ${(backdrop / composited).toFixed(2)} (goal <= 1.20)`);
    const half = (from: number, to: number, i: 0 | 1) => median(stages.slice(from, to).map((s) => s[i]));
    const n = runs + 1;
    console.log(`  median ms to the monitor list / to the overlay page's start: without ${half(1, n, 0)} / ${half(1, n, 1)},` +
      ` with ${half(n + 1, stages.length, 0)} / ${half(n + 1, stages.length, 1)}`);
  } finally {
    await app.stop();
  }
}, 1800000);
