// The side panel's tabs. Each is one component of the open editor's session; a tab not built yet shows its name.
import type { ComponentType } from "react";
import { EditorExportAction } from "../export_dialog/EditorExport";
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

// The title bar's Export button, which opens the export flow.
export const ExportAction: ComponentType<SidePanelTabProps> = EditorExportAction;
