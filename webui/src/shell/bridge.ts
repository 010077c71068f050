// The one door from the page to the program: typed commands and events, the calling window, dialogs, asset
// URLs. Everything goes through the injected `window.__PENNYVALE__` (bridge_types.ts). Outside the program (a
// plain browser while developing) `isInsideShell()` is false and screens skip it.
import type { CommandName, Commands } from "./commands";
import type { AppEventName, AppEvents, PageEventName, PageEvents } from "./page_events";
import type { RawBody, ShellBridge, ShellEvent, ShellWindow, Unlisten } from "./bridge_types";
import { encodeAssetPath, normaliseAssetPath } from "./asset_url";

export type { RawBody, ShellEvent, ShellWindow, Unlisten } from "./bridge_types";
export type { CommandName, Commands } from "./commands";

function bridge(): ShellBridge {
  const found = window.__PENNYVALE__;
  if (!found) throw new Error("The program's bridge is not available in this page");
  return found;
}

export function isInsideShell(): boolean {
  return typeof window !== "undefined" && window.__PENNYVALE__ !== undefined;
}

// The promise rejects with a text, except for the commands whose `error` type says otherwise.
function attempt<T>(call: () => Promise<unknown>): Promise<T> {
  try {
    return call() as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

export type CommandArgs<K extends CommandName> = Commands[K]["args"];
export type CommandResult<K extends CommandName> = Commands[K]["result"];
export type CommandError<K extends CommandName> = Commands[K]["error"];

// The arguments after the name: a command with a raw body takes its (empty) keyed arguments and the body; one
// without keyed arguments may leave them out.
type InvokeRest<K extends CommandName> = Commands[K] extends { raw: true }
  ? [args: CommandArgs<K>, raw: RawBody]
  : Record<string, never> extends CommandArgs<K>
    ? [args?: CommandArgs<K>]
    : [args: CommandArgs<K>];

// Runs a command by name; resolves with its result, rejects with its error.
export function invoke<K extends CommandName>(command: K, ...rest: InvokeRest<K>): Promise<CommandResult<K>> {
  const [args, raw] = rest as [CommandArgs<K> | undefined, RawBody | undefined];
  return attempt(() => bridge().invoke(command, args ?? {}, raw));
}

export function listen<E extends AppEventName>(event: E, handler: (event: ShellEvent<AppEvents[E]>) => void): Promise<Unlisten> {
  return attempt(() => bridge().listen(event, handler as (event: ShellEvent) => void));
}

type EmitRest<E extends PageEventName> = PageEvents[E] extends null ? [payload?: null] : [payload: PageEvents[E]];

// Sends one of the pages' events to every window.
export function emit<E extends PageEventName>(event: E, ...rest: EmitRest<E>): Promise<null> {
  return attempt(() => bridge().emit(event, rest[0] ?? null));
}

// Listens for as long as the caller lives: a registration that completes after the caller went away is undone
// at once. Returns the function the caller runs when it goes away.
export function listenWhile<E extends AppEventName>(event: E, handler: (event: ShellEvent<AppEvents[E]>) => void): Unlisten {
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

const outsideShell = (): Promise<never> => Promise.reject(new Error("The program's bridge is not available in this page"));

// Outside the program: the main window's label, and every operation rejects.
const standIn: ShellWindow = {
  label: "main",
  startDragging: outsideShell,
  setSize: outsideShell,
  setPosition: outsideShell,
  setAlwaysOnTop: outsideShell,
  setResizable: outsideShell,
  setDecorations: outsideShell,
  setTitle: outsideShell,
  center: outsideShell,
  show: outsideShell,
  hide: outsideShell,
  setFocus: outsideShell,
  close: outsideShell,
  destroy: outsideShell,
  minimize: outsideShell,
  maximize: outsideShell,
  unmaximize: outsideShell,
  toggleMaximize: outsideShell,
  isVisible: outsideShell,
  isMaximized: outsideShell,
  outerPosition: outsideShell,
  innerSize: outsideShell,
  scaleFactor: outsideShell,
  currentMonitor: outsideShell,
  onCloseRequested: outsideShell,
};

// The window that holds this webview, as the shell provides it.
export function currentWindow(): ShellWindow {
  return isInsideShell() ? bridge().currentWindow : standIn;
}

export interface FolderDialogOptions {
  defaultPath?: string;
  title?: string;
}

// The native folder picker: one folder, or null when the user cancels.
export function openFolderDialog(options: FolderDialogOptions = {}): Promise<string | null> {
  return attempt(() => bridge().dialog.open({ directory: true, multiple: false, ...options }));
}

// The user's videos folder (created when missing): where exports go until the user picks another folder.
export function videosDir(): Promise<string> {
  return attempt(() => bridge().path.videosDir());
}

// The URL under which the page loads a local file; "" for an empty path.
export function toAssetUrl(path: string): string {
  const normalised = normaliseAssetPath(path);
  if (!normalised) return "";
  // The shell percent-encodes the path and picks the scheme (media files come from its loopback server).
  if (!isInsideShell()) return encodeAssetPath(normalised);
  return bridge().assetUrl(normalised);
}
