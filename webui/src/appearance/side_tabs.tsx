// The side panel's appearance tabs, each made of the panels over the open editor's document.
import type { SidePanelTabProps } from "../editor/editor_session";
import { BackgroundPanel } from "./BackgroundPanel";
import { CameraPanel } from "./CameraPanel";
import { CursorPanel } from "./CursorPanel";
import { LayoutPanel } from "./LayoutPanel";
import { LayoutPresetsPanel } from "./LayoutPresetsPanel";
import { UserPresetsPanel } from "./UserPresetsPanel";

export function CanvasTab({ session }: SidePanelTabProps) {
  const props = { document: session.document, change: session.change };
  return (
    <>
      <UserPresetsPanel {...props} />
      <BackgroundPanel {...props} />
      <LayoutPanel {...props} />
    </>
  );
}

export const CursorTab = ({ session }: SidePanelTabProps) => (
  // Known once the recording's data is loaded; until then nothing is said.
  <CursorPanel document={session.document} change={session.change} hasPointer={!session.metadata || session.metadata.frame_events.length > 0} />
);
export const CameraTab = ({ session }: SidePanelTabProps) => <CameraPanel document={session.document} change={session.change} />;
export const ExportPresetsTab = ({ session }: SidePanelTabProps) => <LayoutPresetsPanel document={session.document} change={session.change} />;
