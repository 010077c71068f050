import { useEffect, useRef } from "react";
import type { DisplayInfo } from "../../shell/commands";
import { useUiStrings } from "../../i18n/UiStrings";
import type { Translate } from "../../i18n/lookup";
import { RECORDING_FRAME_RATE } from "../main/start_flow";
import { useEscape } from "../../ui/use_escape";

export interface DisplayPickerProps {
  displays: readonly DisplayInfo[];
  selected: DisplayInfo | null;
  onSelect(display: DisplayInfo): void;
  onStart(display: DisplayInfo): void;
  onCancel(): void;
  isOverlay: boolean;
  isStarting: boolean;
}

// Records a whole display: its card with a Start Recording button; a click beside the card cancels.
// A monitor without a model name is named "Display N" by the program; the picker says it in the interface's
// language.
export function displayName(name: string, t: Translate): string {
  const numbered = /^Display (\d+)$/.exec(name);
  return numbered ? t("picker.displayNumber", { number: Number(numbered[1]) }) : name;
}

export function DisplayPicker({ displays, selected, onSelect, onStart, onCancel, isOverlay, isStarting }: DisplayPickerProps) {
  const { t } = useUiStrings();
  const startButton = useRef<HTMLButtonElement>(null);
  const shown = selected ?? displays[0] ?? null;
  // The button exists only once a display is known: it takes the focus then, so that Enter starts.
  const shownId = shown?.id ?? null;
  useEffect(() => {
    if (shownId !== null) startButton.current?.focus();
  }, [shownId]);
  useEscape(onCancel, isOverlay);
  const backdrop = isOverlay ? "bg-black/80" : "bg-transparent";

  if (!shown) {
    return (
      <div data-picker="display" className={`flex h-full w-full items-center justify-center ${backdrop}`} onClick={onCancel}>
        <div className="liquid-glass rounded-2xl p-6 text-white">
          <p>{t("picker.noDisplays")}</p>
          <button type="button" className="studio-control mt-4 rounded-lg px-4 py-2">
            {t("common.cancel")}
          </button>
        </div>
      </div>
    );
  }
  return (
    <div data-picker="display" className={`flex h-full w-full items-center justify-center ${backdrop}`} onClick={onCancel}>
      <div className="liquid-glass rounded-2xl p-6 text-center text-white" onClick={(event) => event.stopPropagation()}>
        {!isOverlay && displays.length > 1 && (
          <div className="mb-4 flex gap-2">
            {displays.map((display) => (
              <button key={display.id} type="button" className={`studio-control rounded-lg px-3 py-1 ${display.id === shown.id ? "bg-white/20" : ""}`} onClick={() => onSelect(display)}>
                {/* Display ids count from 1 already. */}
                {t("picker.displayNumber", { number: display.id })}
              </button>
            ))}
          </div>
        )}
        <p className="text-base font-semibold">{displayName(shown.name, t)}</p>
        <p className="opacity-70">{`${shown.width}×${shown.height} · ${RECORDING_FRAME_RATE}FPS`}</p>
        <button
          ref={startButton}
          data-action="start-recording"
          type="button"
          className="studio-control mt-4 rounded-full bg-red-500 px-5 py-2 font-semibold"
          disabled={isStarting}
          onMouseDown={(event) => {
            if (event.button === 0) onStart(shown);
          }}
          onClick={() => onStart(shown)}
        >
          {isStarting ? t("common.initializing") : t("common.startRecording")}
        </button>
      </div>
    </div>
  );
}
