import { useEffect, useMemo, useRef, useState } from "react";
import type { DisplayInfo, WindowInfo } from "../../shell/commands";
import { invoke } from "../../shell/bridge";
import { useUiStrings } from "../../i18n/UiStrings";
import { useEscape } from "../../ui/use_escape";
import { appInitials, hoveredBox, windowBoxes } from "./window_boxes";

export interface WindowHoverPickerProps {
  display: DisplayInfo;
  windows: readonly WindowInfo[];
  onStart(window: WindowInfo): void;
  onCancel(): void;
  isStarting: boolean;
}

// Application icons by bundle id for the life of the page; a failed request is kept as none.
const iconCache = new Map<string, Promise<string | null>>();

function appIcon(bundleId: string): Promise<string | null> {
  if (!iconCache.has(bundleId)) {
    iconCache.set(
      bundleId,
      invoke("get_app_icon", { bundleId }).catch(() => null),
    );
  }
  return iconCache.get(bundleId)!;
}

// Point at a window to outline it, click to record it.
export function WindowHoverPicker({ display, windows, onStart, onCancel, isStarting }: WindowHoverPickerProps) {
  const { t } = useUiStrings();
  const [pointer, setPointer] = useState<{ x: number; y: number } | null>(null);
  const [icon, setIcon] = useState<string | null>(null);
  const boxes = useMemo(() => windowBoxes(windows, display, window.devicePixelRatio, { width: window.innerWidth, height: window.innerHeight }), [windows, display]);
  const hovered = pointer ? hoveredBox(boxes, pointer.x, pointer.y) : null;
  const bundleId = hovered?.window.bundle_id ?? "";
  const latest = useRef(bundleId);
  latest.current = bundleId;

  useEffect(() => {
    setIcon(null);
    if (!bundleId) return;
    void appIcon(bundleId).then((found) => {
      if (latest.current === bundleId) setIcon(found);
    });
  }, [bundleId]);

  useEscape(onCancel);

  return (
    <div
      data-picker="window"
      className="relative h-full w-full cursor-pointer select-none"
      onMouseMove={(event) => {
        if (!isStarting) setPointer({ x: event.clientX, y: event.clientY });
      }}
      onMouseLeave={() => setPointer(null)}
      onClick={() => {
        if (hovered && !isStarting) onStart(hovered.window);
      }}
      onContextMenu={(event) => {
        event.preventDefault();
        onCancel();
      }}
    >
      {hovered ? (
        <div
          data-testid="hovered-window"
          className="pointer-events-none absolute border-2 border-[#00E5FF] bg-[rgba(0,229,255,0.1)]"
          style={{ left: hovered.left, top: hovered.top, width: hovered.width, height: hovered.height }}
        >
          <div className="absolute top-2 left-2 flex items-center gap-2 rounded-lg bg-black/70 px-2 py-1 text-white">
            {icon ? (
              <img src={icon} alt="" className="h-5 w-5" />
            ) : (
              <span className="flex h-5 w-5 items-center justify-center rounded bg-[#00E5FF] text-[10px] font-bold text-black">{appInitials(hovered.window.app_name)}</span>
            )}
            <span>{hovered.window.title || t("toolbar.window")}</span>
            <span className="opacity-60">{hovered.window.app_name}</span>
          </div>
        </div>
      ) : (
        <div className="pointer-events-none absolute top-1/2 left-1/2 -translate-1/2 rounded-lg bg-black/60 px-3 py-1 text-white">
          {windows.length === 0 ? t("picker.loadingWindows") : t("picker.moveOverWindow")}
        </div>
      )}
      {isStarting && <div className="absolute inset-0 flex items-center justify-center bg-black/40 text-white">{t("common.initializing")}</div>}
    </div>
  );
}
