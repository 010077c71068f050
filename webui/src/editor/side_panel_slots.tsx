// The side panel's tabs. Each is one component of the open editor's session; a tab not built yet shows its name.
import type { ComponentType } from "react";
import type { EditorSession, SideTab } from "./editor_session";
import { TranscriptTab } from "../transcript/TranscriptTab";

export interface SidePanelTabProps {
  session: EditorSession;
}

function Unbuilt({ name }: { name: string }) {
  return <div data-tab-unbuilt={name} className="p-4 text-sm opacity-60">{name}</div>;
}

export const SIDE_PANEL_TABS: Record<SideTab, ComponentType<SidePanelTabProps>> = {
  canvas: () => <Unbuilt name="canvas" />,
  cursor: () => <Unbuilt name="cursor" />,
  camera: () => <Unbuilt name="camera" />,
  transcript: TranscriptTab,
  export: () => <Unbuilt name="export" />,
};

export const SIDE_TAB_ORDER: SideTab[] = ["canvas", "cursor", "camera", "transcript", "export"];

// The title bar's Export button; until the export flow is built it opens the export tab.
export const ExportAction: ComponentType<SidePanelTabProps> = ({ session }) => (
  <button
    type="button"
    data-export-button
    className="studio-control rounded-md bg-white/15 px-3 py-1 text-sm"
    disabled={session.isFinalizing}
    onClick={() => session.showTab("export")}
  >
    Export
  </button>
);
