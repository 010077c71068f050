import { useEffect } from "react";
import { perfUi } from "../startup/perf_ui";
import { useUiStrings } from "../i18n/UiStrings";
import { formatClock } from "../ui/format_clock";
import { RecordIcon } from "../ui/icons";

// The recording control window. It is part of the entry script so that it paints without waiting for the
// screens script. The controls themselves arrive with the recording flow; until then it shows the frame.
export function RecordingControlBar() {
  const { t } = useUiStrings();
  useEffect(() => {
    const frame = requestAnimationFrame(() => perfUi("recording-control-first-paint", {}));
    return () => cancelAnimationFrame(frame);
  }, []);
  return (
    <div data-screen="recording-control" className="liquid-glass flex h-full w-full items-center gap-3 rounded-2xl px-4 text-white">
      <RecordIcon className="text-red-500" />
      <span className="tabular-nums">{formatClock(0)}</span>
      <span className="opacity-70">{t("toolbar.stopRecording")}</span>
    </div>
  );
}
