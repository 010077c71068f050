import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { currentWindow, emit, toAssetUrl } from "../shell/bridge";
import { useUiStrings } from "../i18n/UiStrings";
import type { CropRect } from "../editor/export_state";
import { readCropSession } from "../editor/crop_session";
import { askVideoPath } from "../editor/project_files";
import { clampCrop, moveCrop, resizeCrop, type Corner } from "./crop_rect";

type Gesture = { kind: "move" } | { kind: "resize"; corner: Corner };

const CORNERS: Corner[] = ["nw", "ne", "sw", "se"];
const CORNER_PLACE: Record<Corner, string> = {
  nw: "-left-1.5 -top-1.5 cursor-nwse-resize",
  ne: "-right-1.5 -top-1.5 cursor-nesw-resize",
  sw: "-left-1.5 -bottom-1.5 cursor-nesw-resize",
  se: "-right-1.5 -bottom-1.5 cursor-nwse-resize",
};

// The crop editor's window: the recording under a frame the user moves and resizes; every change goes to the
// editor at once.
export function CropWindow() {
  const { t } = useUiStrings();
  const session = useMemo(() => readCropSession(), []);
  const [crop, setCrop] = useState<CropRect>(() => clampCrop(session?.crop ?? { x: 0, y: 0, width: 1, height: 1 }));
  const box = useRef<HTMLDivElement>(null);
  const drag = useRef<{ gesture: Gesture; start: CropRect; x: number; y: number } | null>(null);
  const [videoPath, setVideoPath] = useState<string | null>(session?.videoPath ?? null);
  useEffect(() => {
    if (!session?.recordingPath || session.videoPath) return;
    let cancelled = false;
    askVideoPath(session.recordingPath).then(
      (path) => !cancelled && setVideoPath(path),
      (error) => console.warn("The recording's video could not be found:", error),
    );
    return () => {
      cancelled = true;
    };
  }, [session]);

  if (!session?.recordingPath) {
    return (
      <div data-screen="crop" className="studio-shell flex h-full w-full items-center justify-center text-white">
        {t("preview.noRecording")}
      </div>
    );
  }
  const aspect = session.aspectRatio > 0 ? session.aspectRatio : 16 / 9;

  const fraction = (event: ReactPointerEvent) => {
    const b = box.current!.getBoundingClientRect();
    return {
      x: Math.min(1, Math.max(0, (event.clientX - b.left) / Math.max(1, b.width))),
      y: Math.min(1, Math.max(0, (event.clientY - b.top) / Math.max(1, b.height))),
    };
  };

  const begin = (gesture: Gesture) => (event: ReactPointerEvent<HTMLElement>) => {
    if (event.button !== 0) return;
    event.stopPropagation();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    const at = fraction(event);
    drag.current = { gesture, start: crop, x: at.x, y: at.y };
  };

  const follow = (event: ReactPointerEvent) => {
    const d = drag.current;
    if (!d) return;
    const at = fraction(event);
    const dx = at.x - d.x;
    const dy = at.y - d.y;
    const next = d.gesture.kind === "move" ? moveCrop(d.start, dx, dy) : resizeCrop(d.start, d.gesture.corner, dx, dy);
    setCrop(next);
    emit("crop-updated", next).catch((error) => console.error("Failed to update crop", error));
  };

  const end = () => void (drag.current = null);

  return (
    <div data-screen="crop" className="studio-shell flex h-full w-full flex-col text-white">
      <header className="studio-chrome flex items-center gap-3 px-4 py-2">
        <div>
          <h1 className="text-sm font-semibold">{t("preview.cropRecording")}</h1>
          <p className="text-xs opacity-70">{t("preview.cropHint")}</p>
        </div>
        <button
          type="button"
          className="studio-control ml-auto rounded-md bg-white/15 px-3 py-1 text-sm"
          onClick={() =>
            void currentWindow()
              .close()
              .catch(() => null)
          }
        >
          {t("common.done")}
        </button>
      </header>
      <div className="flex min-h-0 flex-1 items-center justify-center p-6">
        <div ref={box} data-crop-box className="relative max-h-full w-full overflow-hidden" style={{ aspectRatio: String(aspect), maxWidth: `calc((100vh - 120px) * ${aspect})` }}>
          {videoPath && <video src={toAssetUrl(videoPath)} className="h-full w-full object-fill" loop muted autoPlay playsInline />}
          <div
            data-crop-frame
            className="absolute cursor-move border-2 border-white"
            style={{
              left: `${crop.x * 100}%`,
              top: `${crop.y * 100}%`,
              width: `${crop.width * 100}%`,
              height: `${crop.height * 100}%`,
              boxShadow: "0 0 0 9999px rgba(0, 0, 0, 0.55)",
            }}
            onPointerDown={begin({ kind: "move" })}
            onPointerMove={follow}
            onPointerUp={end}
            onPointerCancel={end}
          >
            {CORNERS.map((corner) => (
              <span
                key={corner}
                data-corner={corner}
                role="button"
                aria-label={`Resize crop ${corner}`}
                className={`absolute h-3 w-3 rounded-sm bg-white ${CORNER_PLACE[corner]}`}
                onPointerDown={begin({ kind: "resize", corner })}
              />
            ))}
          </div>
        </div>
      </div>
    </div>
  );
}
