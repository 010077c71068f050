import { useEscape } from "../../ui/use_escape";
import { useUiStrings } from "../../i18n/UiStrings";
import type { WindowChoice } from "./desktop_dialog_window";

export interface DesktopWindowPickerProps {
  choice: Exclude<WindowChoice, "list">;
  onStart(): void;
  onCancel(): void;
  isStarting: boolean;
}

// The window overlay where the program cannot see the desktop's windows (Wayland): it says that the desktop's
// own dialog will ask which window, and starts; or that this desktop shares no windows.
export function DesktopWindowPicker({ choice, onStart, onCancel, isStarting }: DesktopWindowPickerProps) {
  const { t } = useUiStrings();
  useEscape(onCancel);
  return (
    <div data-picker="desktop-window" data-choice={choice} className="flex h-full w-full items-center justify-center bg-black/80" onClick={onCancel}>
      <div className="liquid-glass max-w-md rounded-2xl p-6 text-center text-white" onClick={(event) => event.stopPropagation()}>
        <p className="text-base font-semibold">{t("picker.selectWindow")}</p>
        <p className="mt-2 opacity-80">{t(choice === "desktop_dialog" ? "picker.desktopPicksWindow" : "picker.desktopSharesNoWindows")}</p>
        <div className="mt-4 flex justify-center gap-2">
          <button type="button" className="studio-control rounded-full px-4 py-2" onClick={onCancel}>
            {t("common.cancel")}
          </button>
          {choice === "desktop_dialog" && (
            <button data-action="start-recording" type="button" className="studio-control rounded-full bg-red-500 px-5 py-2 font-semibold" disabled={isStarting} onClick={onStart}>
              {isStarting ? t("common.initializing") : t("common.startRecording")}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
