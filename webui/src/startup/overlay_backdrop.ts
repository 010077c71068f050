// Where nothing composites, an overlay window cannot show the desktop through its transparent page: the
// program keeps a picture of the monitor for that overlay instead, and the window draws it beneath the page,
// from its first frame on. The page only learns whether there is one (for its timing line).
import { isInsideShell } from "../shell/bridge";
import { perfUi } from "./perf_ui";

// The shell answers this reserved call of the overlay's own window itself (it is no command of the table):
// once the picture is kept, or at once when none is coming.
export async function overlayHasPicture(mode: string): Promise<boolean> {
  const bridge = window.__PENNYVALE__;
  if (mode !== "overlay" || !isInsideShell() || !bridge) return false;
  const answer = await bridge.invoke("plugin:window|backdrop").catch(() => false);
  return answer === true;
}

// The overlay's first frame, over its picture if it has one: "[PERF_UI] overlay-first-paint".
export function logOverlayFirstPaint(mode: string): void {
  if (mode !== "overlay") return;
  void overlayHasPicture(mode).then((backdrop) => {
    requestAnimationFrame(() => requestAnimationFrame(() => perfUi("overlay-first-paint", { mode, backdrop })));
  });
}
