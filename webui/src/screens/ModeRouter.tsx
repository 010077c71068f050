import { Suspense, useEffect } from "react";
import { isInsideShell } from "../shell/bridge";
import { blockContextMenu } from "../ui/context_menu";
import { RecordingControlBar } from "../recording_control/RecordingControlBar";
import type { PageQuery } from "../startup/page_query";
import { SCREENS } from "./screen_table";

// The entry of the screens script: shows the screen of the page's mode (read once, at start-up).
export default function ModeRouter({ query }: { query: PageQuery }) {
  useEffect(() => {
    if (!isInsideShell()) return;
    return blockContextMenu();
  }, []);

  if (query.mode === "recording-control") return <RecordingControlBar />;
  const Screen = SCREENS[query.mode];
  return (
    <Suspense fallback={null}>
      <Screen query={query} />
    </Suspense>
  );
}
