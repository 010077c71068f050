// Checks of the editor that every take of the road goes through: it opens at 0:00, its transport tells the
// video's state, and Play makes the picture move and the shown time advance as the time that passed; and the
// editor's close back to the toolbar.
import { wait_until, type Program } from "../ui/harness/program";
import { recording_steps } from "../ui/harness/recording_steps";
import { crop_picture } from "../ui/harness/pictures";
import type { preview_steps } from "../ui/harness/preview_steps";
import { mean_difference } from "./frames";
import type { Road } from "./road";

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));
const seconds_of = (t: string | null) => (t && /^\d+:[0-5]\d$/.test(t) ? Number(t.split(":")[0]) * 60 + Number(t.split(":")[1]) : NaN);

// `shown_at`: when the editor was seen (Date.now()); a project starts playing as it opens.
export async function check_preview_plays(road: Road, app: Program, preview: ReturnType<typeof preview_steps>, take_s: number, shown_at: number): Promise<void> {
  const time_text = () => app.script("main", "return document.querySelector('[data-current-time]')?.textContent ?? null") as Promise<string | null>;
  const opened = await preview.ready();
  const since = (Date.now() - shown_at) / 1000;
  const button = await app.script("main", "return document.querySelector('button[data-play]')?.getAttribute('aria-label') ?? null");
  road.note(`the editor's video ${since.toFixed(1)} s after it showed: at ${opened.time.toFixed(2)} s, ${opened.paused ? "paused" : "playing"}, the transport's button saying ${button}`);
  road.check("preview-starts-at-0", opened.time <= since + 1, `${since.toFixed(1)} s after the editor showed, its video was at ${opened.time.toFixed(2)} s: it started from 0:00`);
  road.check("play-button-tells-state", (button === "Play") === opened.paused, `the transport's button says ${button} while the video is ${opened.paused ? "paused" : "playing"}`);
  // Playing by itself; a button that offers Play is pressed, as a user would.
  if (button === "Play") await preview.press("Play");
  const box = (await preview.page_point(0, 0)).box;
  const first = crop_picture(await preview.page_picture(), box.x, box.y, box.width, box.height);
  const first_text = await time_text();
  const first_at = Date.now();
  // A picture in between too: the moving window's block comes back to its place every three seconds or so,
  // so two pictures alone can catch it at the same place on a playing video.
  await sleep(700);
  const middle = crop_picture(await preview.page_picture(), box.x, box.y, box.width, box.height);
  await sleep(1300);
  const second = crop_picture(await preview.page_picture(), box.x, box.y, box.width, box.height);
  const second_text = await time_text();
  const elapsed = (Date.now() - first_at) / 1000;
  const [a, b] = [road.save_picture("preview-play-1.png", first), road.save_picture("preview-play-2.png", second)];
  const moved = Math.max(mean_difference(first, middle), mean_difference(first, second));
  road.check("preview-plays", moved > 0.3, `the opened editor's preview picture changed by ${moved.toFixed(2)} (mean of 255) in ${elapsed.toFixed(1)} s`, b);
  const advanced = seconds_of(second_text) - seconds_of(first_text);
  // Whole seconds shown: within a second and a half of the time that passed either way.
  road.check("preview-time-advances", advanced >= elapsed - 1.5 && advanced <= elapsed + 1.5 && seconds_of(second_text) < take_s,
    `the opened editor's shown time went from ${first_text} to ${second_text} in ${elapsed.toFixed(1)} s`, a);
  // Pause, then Play: the video goes on.
  await preview.pause();
  const paused_at = (await preview.video_state())!.time;
  await preview.press("Play");
  const resumed = await wait_until(async () => ((await preview.video_state())!.time > paused_at + 1 ? true : null), "the preview playing again", 15000, 200).catch(() => false);
  road.check("play-after-pause", resumed, `Pause then Play at ${paused_at.toFixed(2)} s: the video ${resumed ? "went on" : "stood still"}`, road.save_png("after-play.png", await app.screen_png()));
  await preview.pause();
}

// The editor's close (its first button), pressed again while the editor stays; then the toolbar.
export async function close_editor(app: Program): Promise<void> {
  await wait_until(async () => {
    if (await app.script("main", "return document.querySelector('[data-screen=main]') ? 1 : 0")) return true;
    await app.click_on("main", "[data-screen=editor] header button");
    await sleep(2000);
    return false;
  }, "the editor closed", 60000, 200);
  await recording_steps(() => app).toolbar_ready();
}
