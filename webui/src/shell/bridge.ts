// The one door from the page to the program: commands, events, the calling window, dialogs, asset URLs.
// Outside the program (a plain browser while developing) `isInsideShell()` is false and screens skip it.
import type { RawBody, ShellBridge, ShellEvent } from "./bridge_types";
import { encode_asset_path, normalise_asset_path } from "./asset_url";

export type { RawBody, ShellEvent } from "./bridge_types";

function bridge(): ShellBridge {
  const found = window.__PENNYVALE__;
  if (!found) throw new Error("The program's bridge is not available in this page");
  return found;
}

export function isInsideShell(): boolean {
  return typeof window !== "undefined" && window.__PENNYVALE__ !== undefined;
}

// Resolves with the command's JSON result, rejects with its error (a text, or the updater's error object).
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}, raw?: RawBody): Promise<T> {
  try {
    return bridge().invoke(command, args, raw) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

export type Unlisten = () => void;

export function listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Promise<Unlisten> {
  try {
    return bridge().listen(event, handler as (event: ShellEvent) => void);
  } catch (error) {
    return Promise.reject(error);
  }
}

export function emit(event: string, payload?: unknown): Promise<void> {
  try {
    return bridge().emit(event, payload);
  } catch (error) {
    return Promise.reject(error);
  }
}

// Listens for as long as `alive()` holds: a registration that completes after the screen went away is
// undone at once. Returns the function the screen calls when it goes away.
export function listen_while(event: string, handler: (event: ShellEvent) => void): Unlisten {
  let unlisten: Unlisten | null = null;
  let gone = false;
  listen(event, handler).then(
    (undo) => {
      if (gone) undo();
      else unlisten = undo;
    },
    (error) => console.error(`Failed to listen for ${event}:`, error),
  );
  return () => {
    gone = true;
    if (unlisten) unlisten();
    unlisten = null;
  };
}

function window_op<T = null>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(`plugin:window|${op}`, args);
}

export interface PhysicalPosition {
  x: number;
  y: number;
}

// The window that holds this webview.
export interface CurrentWindow {
  label: string;
  startDragging(): Promise<null>;
  setSize(width: number, height: number): Promise<null>;
  setAlwaysOnTop(value: boolean): Promise<null>;
  setResizable(value: boolean): Promise<null>;
  center(): Promise<null>;
  show(): Promise<null>;
  setFocus(): Promise<null>;
  close(): Promise<null>;
  minimize(): Promise<null>;
  toggleMaximize(): Promise<null>;
  isVisible(): Promise<boolean>;
  outerPosition(): Promise<PhysicalPosition>;
  // `handler` decides whether the close goes ahead (false or a rejection keeps the window open).
  onCloseRequested(handler: () => boolean | Promise<boolean>): Promise<Unlisten>;
}

export function currentWindow(): CurrentWindow {
  return {
    label: isInsideShell() ? bridge().label : "main",
    startDragging: () => window_op("start_dragging"),
    setSize: (width, height) => window_op("set_size", { width, height }),
    setAlwaysOnTop: (value) => window_op("set_always_on_top", { value }),
    setResizable: (value) => window_op("set_resizable", { value }),
    center: () => window_op("center"),
    show: () => window_op("show"),
    setFocus: () => window_op("set_focus"),
    close: () => window_op("close"),
    minimize: () => window_op("minimize"),
    toggleMaximize: () => window_op("toggle_maximize"),
    isVisible: () => window_op<boolean>("is_visible"),
    outerPosition: () => window_op<PhysicalPosition>("outer_position"),
    onCloseRequested: async (handler) => {
      const unlisten = await listen("window-close-requested", async () => {
        let allow = false;
        try {
          allow = await handler();
        } catch (error) {
          console.error("Close handler failed:", error);
        }
        if (allow) {
          await window_op("intercept_close", { value: false }).catch(() => null);
          await window_op("destroy").catch((error) => console.error("Failed to close window:", error));
        }
      });
      await window_op("intercept_close", { value: true });
      return () => {
        unlisten();
        window_op("intercept_close", { value: false }).catch(() => null);
      };
    },
  };
}

export interface FolderDialogOptions {
  defaultPath?: string;
  title?: string;
}

// The native folder picker: one folder, or null when the user cancels.
export function openFolderDialog(options: FolderDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|open", { directory: true, multiple: false, ...options });
}

export function desktopDir(): Promise<string> {
  return invoke<string>("plugin:path|desktop_dir");
}

// The URL under which the page loads a local file; "" for an empty path.
export function toAssetUrl(path: string): string {
  const normalised = normalise_asset_path(path);
  if (!normalised) return "";
  // The shell percent-encodes the path and picks the scheme (media files come from its loopback server).
  if (!isInsideShell()) return encode_asset_path(normalised);
  return bridge().assetUrl(normalised);
}
