import { useEffect, useState } from "react";
import type { DisplayInfo } from "../../shell/commands";
import { useUiStrings } from "../../i18n/UiStrings";
import type { AreaChoice } from "../main/start_flow";
import { AREA_TOO_SMALL_HINT, NO_DRAG, areaSizeLabel, isValidArea, moveTo, pagePoint, pressAt, releaseAt, shownArea, type AreaDrag } from "./area_selection";

export interface AreaPickerProps {
  display: DisplayInfo;
  onStart(area: AreaChoice): void;
  onCancel(): void;
  isStarting: boolean;
}

// Drag a rectangle of at least 128 x 128 over the overlay; the release is caught on the whole window.
export function AreaPicker({ display, onStart, onCancel, isStarting }: AreaPickerProps) {
  const { t } = useUiStrings();
  const [drag, setDrag] = useState<AreaDrag>(NO_DRAG);
  const rect = shownArea(drag);
  const valid = isValidArea(rect);

  const start = () => {
    if (!isValidArea(rect) || isStarting) return;
    onStart({ display_id: display.id, x: rect.x, y: rect.y, width: rect.width, height: rect.height });
  };

  useEffect(() => {
    const onUp = (event: MouseEvent) => {
      if (event.button !== 0 || isStarting) return;
      setDrag((current) => releaseAt(current, pagePoint(event.pageX, event.pageY)));
    };
    const onDown = (event: MouseEvent) => {
      if (event.button === 2) onCancel();
    };
    const onMenu = (event: MouseEvent) => {
      event.preventDefault();
      onCancel();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onCancel();
      if (event.key === "Enter") start();
    };
    window.addEventListener("mouseup", onUp);
    window.addEventListener("mousedown", onDown);
    window.addEventListener("contextmenu", onMenu);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("mouseup", onUp);
      window.removeEventListener("mousedown", onDown);
      window.removeEventListener("contextmenu", onMenu);
      window.removeEventListener("keydown", onKey);
    };
  });

  return (
    <div
      data-picker="area"
      className="relative h-full w-full cursor-crosshair bg-black/30 select-none"
      onMouseDown={(event) => {
        if (event.button !== 0 || isStarting) return;
        setDrag(pressAt(pagePoint(event.pageX, event.pageY)));
      }}
      onMouseMove={(event) => setDrag((current) => moveTo(current, pagePoint(event.pageX, event.pageY)))}
    >
      <div className="pointer-events-none absolute top-4 left-1/2 -translate-x-1/2 rounded-lg bg-black/60 px-3 py-1 text-white">
        {t("picker.selectArea")} · {display.name}
      </div>
      {rect && (
        <div
          data-testid="area-rect"
          className="pointer-events-none absolute border-2 border-[#00E5FF] bg-[rgba(0,229,255,0.1)]"
          style={{ left: rect.x, top: rect.y, width: rect.width, height: rect.height }}
        >
          <span className="absolute -top-6 left-0 rounded bg-black/70 px-2 text-xs text-white">
            {areaSizeLabel(rect)}
            {!valid && ` ${AREA_TOO_SMALL_HINT}`}
          </span>
        </div>
      )}
      <div className="absolute bottom-6 left-1/2 flex -translate-x-1/2 gap-2" onMouseDown={(event) => event.stopPropagation()} onMouseUp={(event) => event.stopPropagation()}>
        <button type="button" className="studio-control rounded-full bg-black/60 px-4 py-2 text-white" onClick={onCancel}>
          {t("common.cancel")}
        </button>
        <button
          type="button"
          className="studio-control rounded-full bg-red-500 px-4 py-2 font-semibold text-white"
          data-action="start-recording"
          disabled={!valid || isStarting}
          onClick={start}
        >
          {isStarting ? t("common.initializing") : t("common.startRecording")}
        </button>
      </div>
    </div>
  );
}
