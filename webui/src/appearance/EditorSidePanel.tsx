// The editor's right-hand panel: a rail of tabs (the camera tab only for a project with a camera recording),
// a header with the tab's title and Reset, and the chosen tab's panels.
import type { ComponentType } from "react";
import type { EditorSession, SideTab } from "../editor/editor_session";
import { SIDE_PANEL_TABS, SIDE_TAB_ORDER } from "../editor/side_panel_slots";
import { useUiStrings } from "../i18n/UiStrings";
import type { Translate } from "../i18n/lookup";
import { CameraIcon, LayoutIcon, MouseIcon, ResetIcon, SettingsIcon } from "../ui/icons";

const TOOLTIPS: Record<SideTab, string> = {
  canvas: "sidePanel.canvas",
  cursor: "sidePanel.cursor",
  camera: "sidePanel.camera",
  transcript: "editor.transcript",
  export: "preview.exportPresets",
};

const HEADERS: Record<SideTab, string> = {
  canvas: "editor.background",
  cursor: "editor.cursor",
  camera: "editor.camera",
  transcript: "editor.transcript",
  export: "preview.exportPresets",
};

const ICONS: Record<SideTab, ComponentType<{ size?: number; t: Translate }>> = {
  canvas: LayoutIcon,
  cursor: MouseIcon,
  camera: CameraIcon,
  transcript: ({ size, t }) => (
    <span style={{ fontSize: size }} className="leading-none">
      {t("sidePanel.transcriptIcon")}
    </span>
  ),
  export: SettingsIcon,
};

export function visibleSideTabs(hasCameraRecording: boolean): SideTab[] {
  return SIDE_TAB_ORDER.filter((tab) => tab !== "camera" || hasCameraRecording);
}

export function EditorSidePanel({ session, tab, onTab }: { session: EditorSession; tab: SideTab; onTab(tab: SideTab): void }) {
  const { t } = useUiStrings();
  const tabs = visibleSideTabs(session.hasCameraRecording);
  const shown = tabs.includes(tab) ? tab : "canvas";
  const Tab = SIDE_PANEL_TABS[shown];
  return (
    <aside data-side-panel className="studio-sidebar flex w-80">
      <nav className="flex flex-col gap-1 p-2" aria-label={t("sidePanel.label")}>
        {tabs.map((name) => {
          const Icon = ICONS[name];
          const tip = t(TOOLTIPS[name]);
          return (
            <button
              key={name}
              type="button"
              data-tab={name}
              title={tip}
              aria-label={tip}
              aria-pressed={shown === name}
              className={`studio-control rounded p-2 ${shown === name ? "bg-white/20" : ""}`}
              onClick={() => onTab(name)}
            >
              <Icon size={16} t={t} />
            </button>
          );
        })}
      </nav>
      <div className="flex min-w-0 flex-1 flex-col">
        <header className="flex items-center justify-between border-b border-white/10 px-3 py-2">
          <h2 data-side-panel-title className="text-sm font-semibold">
            {t(HEADERS[shown])}
          </h2>
          <button type="button" data-side-panel-reset className="studio-control flex items-center gap-1 rounded px-2 py-1 text-xs" onClick={session.reset}>
            <ResetIcon size={12} />
            {t("editor.reset")}
          </button>
        </header>
        <div className="min-h-0 flex-1 overflow-y-auto">
          <Tab session={session} />
        </div>
      </div>
    </aside>
  );
}
