import { StrictMode, Suspense, lazy } from "react";
import { createRoot } from "react-dom/client";
import "./theme.css";
import { installConsoleRelay } from "./startup/console_relay";
import { logBootAndVisibility } from "./startup/perf_ui";
import { parsePageQuery } from "./startup/page_query";
import { logOverlayFirstPaint } from "./startup/overlay_backdrop";
import { UiStrings } from "./i18n/UiStrings";
import { FeedbackHost } from "./ui/FeedbackHost";
import { RecordingControlBar } from "./recording_control/RecordingControlBar";
import { InputAccessNote } from "./recording_input/InputAccessNote";

// Every other screen lives in the screens script, fetched on first use.
const ModeRouter = lazy(() => import("./screens/screens"));

installConsoleRelay();
const query = parsePageQuery(window.location.search);
logBootAndVisibility(query.modeText);
logOverlayFirstPaint(query.modeText);

const screen =
  query.mode === "recording-control" ? (
    <RecordingControlBar />
  ) : (
    <Suspense fallback={null}>
      <ModeRouter query={query} />
    </Suspense>
  );

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <UiStrings>
      {screen}
      {query.mode === "main" && <InputAccessNote />}
      <FeedbackHost />
    </UiStrings>
  </StrictMode>,
);
