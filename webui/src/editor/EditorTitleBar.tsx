import type { ReactNode } from "react";
import { currentWindow } from "../shell/bridge";
import { useUiStrings } from "../i18n/UiStrings";
import { CloseIcon, TrashIcon } from "../ui/icons";

export interface EditorTitleBarProps {
  name: string;
  line: string;
  canUndo: boolean;
  canRedo: boolean;
  onUndo(): void;
  onRedo(): void;
  onClose(): void;
  onDelete(): void;
  onStartMove(): void;
  onPresets(): void;
  presetsText: string;
  exportAction: ReactNode;
}

const ignore = () => undefined;

// The editor's title bar: it drags the window; the project's name and output line, undo and redo, export.
export function EditorTitleBar(props: EditorTitleBarProps) {
  const { t } = useUiStrings();
  const win = currentWindow();
  return (
    <header
      className="studio-chrome flex items-center gap-2 px-3 py-2"
      onMouseDown={(e) => {
        if (e.button === 0 && e.target === e.currentTarget) props.onStartMove();
      }}
    >
      <button type="button" aria-label={t("titlebar.closeProject")} title={t("titlebar.closeProject")} className="studio-control rounded p-1" onClick={props.onClose}>
        <CloseIcon />
      </button>
      <button type="button" aria-label={t("titlebar.minimize")} title={t("titlebar.minimize")} className="studio-control rounded px-1.5" onClick={() => void win.minimize().catch(ignore)}>
        –
      </button>
      <button
        type="button"
        aria-label={t("titlebar.maximize")}
        title={t("titlebar.maximize")}
        className="studio-control rounded px-1.5"
        onClick={() => void win.toggleMaximize().catch(ignore)}
      >
        □
      </button>
      <div className="ml-2 min-w-0 leading-tight">
        <div data-project-name className="truncate text-sm font-semibold">
          {props.name}
        </div>
        <div data-title-line className="truncate text-xs opacity-70">
          {props.line}
        </div>
      </div>
      <div className="ml-auto flex items-center gap-2">
        <button type="button" data-undo className="studio-control rounded px-2 py-1 text-sm" disabled={!props.canUndo} onClick={props.onUndo}>
          {t("titlebar.undo")}
        </button>
        <button type="button" data-redo className="studio-control rounded px-2 py-1 text-sm" disabled={!props.canRedo} onClick={props.onRedo}>
          {t("titlebar.redo")}
        </button>
        <button type="button" className="studio-control rounded px-2 py-1 text-sm" onClick={props.onPresets}>
          {props.presetsText}
        </button>
        {props.exportAction}
        <button type="button" aria-label={t("titlebar.deleteProject")} title={t("titlebar.deleteProject")} className="studio-control rounded p-1" onClick={props.onDelete}>
          <TrashIcon />
        </button>
      </div>
    </header>
  );
}
