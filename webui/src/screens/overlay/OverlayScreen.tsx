import { useCallback, useEffect, useRef, useState } from "react";
import type { ScreenProps } from "../screen_props";
import type { DisplayInfo, WindowInfo } from "../../shell/commands";
import { invoke, isInsideShell } from "../../shell/bridge";
import { useStoredSetting } from "../../settings/stored_setting";
import { uiSettings } from "../../settings/ui_settings";
import { useUiStrings } from "../../i18n/UiStrings";
import { showFeedback } from "../../ui/feedback";
import { matchOverlayDisplay } from "../pickers/overlay_display";
import { DisplayPicker } from "../pickers/DisplayPicker";
import { AreaPicker } from "../pickers/AreaPicker";
import { WindowHoverPicker } from "../pickers/WindowHoverPicker";
import { DesktopWindowPicker } from "../pickers/DesktopWindowPicker";
import { desktopDialogWindow, windowChoiceOf, type WindowChoice } from "../pickers/desktop_dialog_window";
import { startRecordingFlow, type StartChoice } from "../main/start_flow";
import { StartCue } from "../main/start_cue";

// A selection overlay: the picker of the source it was opened for, on the display it covers. The recording's
// start closes every overlay; a cancel ends the selection mode.
export default function OverlayScreen({ query }: ScreenProps) {
  const { t } = useUiStrings();
  const settings = useStoredSetting(uiSettings);
  // null until the list has arrived: a picker is drawn only for a known list, so that no "no displays" card
  // is shown for the moment before it.
  const [displays, setDisplays] = useState<DisplayInfo[] | null>(null);
  const [display, setDisplay] = useState<DisplayInfo | null>(null);
  const [windows, setWindows] = useState<WindowInfo[]>([]);
  // How a window is chosen on this desktop; null until known (and for the other sources).
  const [windowChoice, setWindowChoice] = useState<WindowChoice | null>(null);
  const [isStarting, setStarting] = useState(false);
  const starting = useRef(false);
  const cue = useRef(new StartCue());

  useEffect(() => {
    if (!isInsideShell()) return;
    invoke("get_displays").then(
      (listed) => {
        setDisplays(listed);
        setDisplay(matchOverlayDisplay(listed, query.x, query.y, query.index, window.devicePixelRatio));
      },
      (error) => {
        console.error("Failed to load displays for overlay picker:", error);
        setDisplays([]);
      },
    );
    if (query.source === "window") {
      // Without an answer the program's own list is the way to choose.
      void invoke("get_window_choice")
        .catch(() => "list")
        .then((answer) => {
          const choice = windowChoiceOf(answer);
          setWindowChoice(choice);
          if (choice === "list") invoke("get_capture_windows").then(setWindows, (error) => console.error("Failed to load windows for overlay picker:", error));
        });
    }
  }, [query]);

  const cancel = useCallback(() => {
    cue.current.close();
    invoke("exit_multiscreen_selection_mode").catch((error) => console.error("Failed to exit selection mode:", error));
  }, []);

  const start = async (choice: StartChoice) => {
    if (starting.current) return;
    starting.current = true;
    setStarting(true);
    await startRecordingFlow(
      {
        sourceType: query.source,
        displays: displays ?? [],
        selectedDisplay: display,
        selectedWindow: null,
        micEnabled: query.mic,
        audioEnabled: query.audio,
        uiSettings: settings,
        cameraEnabled: false,
        camera: () => ({ ready: false, error: null }),
      },
      choice,
      {
        playStartCue: () => cue.current.play(),
        closePrimedAudio: () => cue.current.close(),
        showFeedback,
        startFailedText: (error) => t("feedback.start", { error }),
      },
    );
    // A start that went through closes this overlay; one that failed leaves the picker usable again.
    starting.current = false;
    setStarting(false);
  };

  const shown = display ?? displays?.[0] ?? null;
  let picker;
  if (displays === null) {
    picker = null;
  } else if (query.source === "window" && windowChoice === null) {
    picker = null;
  } else if (query.source === "window" && windowChoice !== "list") {
    // One card, on the main display's overlay; the others only dim their screens.
    picker =
      !shown || shown.is_main || displays.length === 1 ? (
        <DesktopWindowPicker choice={windowChoice ?? "desktop_dialog"} onStart={() => void start({ window: desktopDialogWindow })} onCancel={cancel} isStarting={isStarting} />
      ) : (
        <div className="h-full w-full bg-black/80" onClick={cancel} />
      );
  } else if (query.source === "window" && shown) {
    picker = <WindowHoverPicker display={shown} windows={windows} onStart={(w) => void start({ window: w })} onCancel={cancel} isStarting={isStarting} />;
  } else if (query.source === "area" && shown) {
    picker = <AreaPicker display={shown} onStart={(area) => void start({ area })} onCancel={cancel} isStarting={isStarting} />;
  } else {
    picker = <DisplayPicker displays={displays} selected={shown} onSelect={setDisplay} onStart={(d) => void start({ display: d })} onCancel={cancel} isOverlay isStarting={isStarting} />;
  }
  return (
    <div data-screen="overlay" className="h-full w-full">
      {picker}
    </div>
  );
}
