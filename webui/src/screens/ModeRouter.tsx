import { useEffect, useState } from "react";
import { isInsideShell } from "../shell/bridge";
import { blockContextMenu } from "../ui/context_menu";
import { RecordingControlBar } from "../recording_control/RecordingControlBar";
import { Placeholder } from "./Placeholder";

// The entry of the screens script: picks the screen from the page's `mode` once.
export default function ModeRouter() {
  const [mode] = useState(() => new URLSearchParams(window.location.search).get("mode"));

  useEffect(() => {
    if (!isInsideShell()) return;
    return blockContextMenu();
  }, []);

  switch (mode) {
    case "settings":
      return <Placeholder name="settings" />;
    case "camera":
      return <Placeholder name="camera" />;
    case "recording-control":
      return <RecordingControlBar />;
    case "crop":
      return <Placeholder name="crop" />;
    case "overlay":
      return <Placeholder name="overlay" />;
    default:
      return <Placeholder name="main" />;
  }
}
