import { useMemo, useState } from "react";
import type { WindowInfo } from "../../shell/commands";
import { useUiStrings } from "../../i18n/UiStrings";
import { groupWindows, searchWindows } from "./window_search";
import { desktopDialogWindow, type WindowChoice } from "./desktop_dialog_window";

export interface WindowListPickerProps {
  windows: readonly WindowInfo[];
  // "desktop_dialog": the desktop's own dialog picks the window when the take starts (no list, Start starts);
  // "unavailable": the desktop shares no windows (no list, no start).
  choice?: WindowChoice;
  selected: WindowInfo | null;
  onSelect(window: WindowInfo): void;
  onStart(window: WindowInfo): void;
  onRefresh(): void;
  onCancel(): void;
  isStarting: boolean;
  isLoading: boolean;
}

// The main window's searchable list of recordable windows, grouped by application.
export function WindowListPicker(props: WindowListPickerProps) {
  const { t } = useUiStrings();
  const [query, setQuery] = useState("");
  const kept = useMemo(() => searchWindows(props.windows, query), [props.windows, query]);
  const groups = useMemo(() => groupWindows(kept, t("toolbar.window")), [kept, t]);
  const choice = props.choice ?? "list";
  const listed = choice === "list";
  const selected = choice === "desktop_dialog" ? desktopDialogWindow : listed ? (props.selected ?? props.windows[0] ?? null) : null;
  const count = props.windows.length === 1 ? t("picker.oneWindow") : t("picker.windowCount", { count: props.windows.length });

  let body;
  if (choice === "desktop_dialog") body = <p className="opacity-70">{t("picker.desktopPicksWindow")}</p>;
  else if (choice === "unavailable") body = <p className="opacity-70">{t("picker.desktopSharesNoWindows")}</p>;
  else if (props.isLoading) body = <p className="opacity-70">{t("picker.loadingWindows")}</p>;
  else if (props.windows.length === 0) body = <p className="opacity-70">{t("picker.noWindows")}</p>;
  else if (kept.length === 0) body = <p className="opacity-70">{t("picker.noMatches")}</p>;
  else {
    body = groups.map((group) => (
      <section key={group.appName} data-group={group.appName} className="mb-3">
        <h3 className="mb-1 text-xs uppercase opacity-60">{group.appName}</h3>
        {group.windows.map((w) => (
          <button
            key={w.id}
            type="button"
            data-window={w.id}
            className={`studio-control flex w-full items-center justify-between rounded-lg px-3 py-2 text-left ${w.id === selected?.id ? "bg-white/20" : ""}`}
            onClick={() => props.onSelect(w)}
          >
            <span>
              {w.title}
              {w.bundle_id && <span className="ml-2 text-xs opacity-60">{w.bundle_id}</span>}
            </span>
            <span className="text-xs opacity-60">{`${w.width}x${w.height}`}</span>
          </button>
        ))}
      </section>
    ));
  }

  return (
    <div data-picker="window-list" className="flex h-full w-full items-center justify-center" onClick={props.onCancel}>
      <div className="studio-shell flex max-h-full w-[520px] flex-col rounded-2xl p-4 text-white" onClick={(event) => event.stopPropagation()}>
        <header className="mb-3 flex items-center gap-2">
          <h2 className="font-semibold">{t("picker.selectWindow")}</h2>
          {listed && <span className="text-xs opacity-60">{count}</span>}
          <span className="flex-1" />
          {listed && (
            <button type="button" className="studio-control rounded px-2" disabled={props.isLoading || props.isStarting} onClick={props.onRefresh}>
              <span className={props.isLoading ? "inline-block animate-spin" : ""}>↻</span>
            </button>
          )}
          <button type="button" className="studio-control rounded px-2" aria-label={t("common.close")} onClick={props.onCancel}>
            ×
          </button>
        </header>
        {listed && <input className="mb-3 rounded-lg bg-white/10 px-3 py-2" placeholder={t("picker.searchWindow")} value={query} onChange={(event) => setQuery(event.target.value)} />}
        <div className="min-h-0 flex-1 overflow-auto">{body}</div>
        <footer className="mt-3 flex justify-end gap-2">
          <button type="button" className="studio-control rounded-full px-4 py-2" onClick={props.onCancel}>
            {t("common.cancel")}
          </button>
          <button
            type="button"
            className="studio-control rounded-full bg-red-500 px-4 py-2 font-semibold"
            disabled={!selected || props.isStarting}
            onClick={() => selected && props.onStart(selected)}
          >
            {props.isStarting ? t("common.initializing") : t("common.startRecording")}
          </button>
        </footer>
      </div>
    </div>
  );
}
