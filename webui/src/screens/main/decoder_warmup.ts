// Primes the webview's video decoder before the first preview: a hidden, muted, inline video loads a
// one-frame clip and is reset on its first data, on an error, or after 5 s, whichever comes first.
import { perfUi } from "../../startup/perf_ui";
import { WARMUP_CLIP_DATA_URL } from "./warmup_clip";

export const DECODER_WARMUP_LIMIT_MS = 5000;

export function warmUpVideoDecoder(doc: Document = document): () => void {
  const started = performance.now();
  const video = doc.createElement("video");
  video.muted = true;
  video.playsInline = true;
  video.preload = "auto";
  video.setAttribute("aria-hidden", "true");
  video.style.cssText = "position:fixed;width:1px;height:1px;opacity:0;pointer-events:none;left:-10px;top:-10px";
  let done = false;
  const finish = () => {
    if (done) return;
    done = true;
    clearTimeout(limit);
    video.removeEventListener("loadeddata", onData);
    video.removeEventListener("error", finish);
    video.removeAttribute("src");
    video.load();
    video.remove();
  };
  const onData = () => {
    perfUi("preview-decoder-prepared", { elapsed_ms: Math.round(performance.now() - started) });
    finish();
  };
  const limit = setTimeout(finish, DECODER_WARMUP_LIMIT_MS);
  video.addEventListener("loadeddata", onData);
  video.addEventListener("error", finish);
  doc.body.appendChild(video);
  video.src = WARMUP_CLIP_DATA_URL;
  video.load();
  return finish;
}
