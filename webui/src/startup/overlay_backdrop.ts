// Where nothing composites, an overlay window cannot show the desktop through its transparent page: the
// program keeps a picture of the monitor for that overlay instead, and the frame shows it under everything.
import { isInsideShell } from "../shell/bridge";
import { perfUi } from "./perf_ui";

// The shell answers this reserved call of the overlay's own window itself (it is no command of the table).
function askBackdrop(): Promise<string | null> {
  const bridge = window.__PENNYVALE__;
  if (!bridge) return Promise.resolve(null);
  return bridge.invoke("plugin:window|backdrop").then((value) => (typeof value === "string" ? value : null));
}

// Resolves once the picture is decoded and shown: true, or false when there is none (a composited screen,
// another page, outside the program).
export async function showOverlayBackdrop(mode: string, root: HTMLElement = document.documentElement): Promise<boolean> {
  if (mode !== "overlay" || !isInsideShell()) return false;
  const address = await askBackdrop().catch(() => null);
  if (!address) return false;
  const picture = new Image();
  picture.src = address;
  // Shown decoded, so the first frame with it is the whole picture.
  await Promise.resolve(picture.decode?.()).catch(() => undefined);
  root.style.background = `url("${address}") 0 0 / 100% 100% no-repeat`;
  return true;
}

// The overlay's first frame with its picture (if any): "[PERF_UI] overlay-first-paint".
export function logOverlayFirstPaint(mode: string): void {
  if (mode !== "overlay") return;
  void showOverlayBackdrop(mode).then((backdrop) => {
    requestAnimationFrame(() => requestAnimationFrame(() => perfUi("overlay-first-paint", { mode, backdrop })));
  });
}
