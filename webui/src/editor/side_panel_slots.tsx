// The side panel's tabs. Each is one component of the open editor's session.
import type { ComponentType } from "react";
import { CameraTab, CanvasTab, CursorTab, ExportPresetsTab } from "../appearance/side_tabs";
import { EditorExportAction } from "../export_dialog/EditorExport";
import type { SidePanelTabProps, SideTab } from "./editor_session";
import { TranscriptTab } from "../transcript/TranscriptTab";

export const SIDE_PANEL_TABS: Record<SideTab, ComponentType<SidePanelTabProps>> = {
  canvas: CanvasTab,
  cursor: CursorTab,
  camera: CameraTab,
  transcript: TranscriptTab,
  export: ExportPresetsTab,
};

export const SIDE_TAB_ORDER: SideTab[] = ["canvas", "cursor", "camera", "transcript", "export"];

// The title bar's Export button, which opens the export flow.
export const ExportAction: ComponentType<SidePanelTabProps> = EditorExportAction;
