import { StrictMode, Suspense, lazy } from "react";
import { createRoot } from "react-dom/client";
import "./theme.css";
import { install_console_relay } from "./startup/console_relay";
import { log_boot_and_visibility, page_mode } from "./startup/perf_ui";
import { UiStrings } from "./i18n/UiStrings";
import { FeedbackHost } from "./ui/FeedbackHost";
import { RecordingControlBar } from "./recording_control/RecordingControlBar";

// Every other screen lives in the screens script, fetched on first use.
const ModeRouter = lazy(() => import("./screens/screens"));

install_console_relay();
log_boot_and_visibility();

const screen =
  page_mode() === "recording-control" ? (
    <RecordingControlBar />
  ) : (
    <Suspense fallback={null}>
      <ModeRouter />
    </Suspense>
  );

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <UiStrings>
      {screen}
      <FeedbackHost />
    </UiStrings>
  </StrictMode>,
);
