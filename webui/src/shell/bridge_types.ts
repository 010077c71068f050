// The object the program injects into every webview before the page's scripts run: `window.__PENNYVALE__`
// (src/os/shell/bridge_script.cpp; docs/architecture.md, "Front end and its bridge to the program"). The member
// lists below are checked against that script, so this file and the shell cannot drift apart.
export interface RawBody {
  body: ArrayBuffer | ArrayBufferView;
  headers: Record<string, string>;
}

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type Unlisten = () => void;

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface LogicalSize {
  width: number;
  height: number;
}

export interface Monitor {
  name: string;
  position: PhysicalPosition;
  size: LogicalSize;
  scaleFactor: number;
}

// Handed to every close-requested handler; the window closes after them unless one calls preventDefault().
export interface CloseRequest {
  preventDefault(): void;
}

// The window that holds this webview. Every operation acts on it and settles once the shell has done it.
export interface ShellWindow {
  label: string;
  startDragging(): Promise<null>;
  setSize(width: number, height: number): Promise<null>;
  setPosition(x: number, y: number): Promise<null>;
  setAlwaysOnTop(on: boolean): Promise<null>;
  setResizable(on: boolean): Promise<null>;
  setDecorations(on: boolean): Promise<null>;
  setTitle(title: string): Promise<null>;
  center(): Promise<null>;
  show(): Promise<null>;
  hide(): Promise<null>;
  setFocus(): Promise<null>;
  close(): Promise<null>;
  destroy(): Promise<null>;
  minimize(): Promise<null>;
  maximize(): Promise<null>;
  unmaximize(): Promise<null>;
  toggleMaximize(): Promise<null>;
  isVisible(): Promise<boolean>;
  isMaximized(): Promise<boolean>;
  outerPosition(): Promise<PhysicalPosition>;
  innerSize(): Promise<LogicalSize>;
  scaleFactor(): Promise<number>;
  currentMonitor(): Promise<Monitor | null>;
  // While any handler is registered, the title-bar close button asks the handlers instead of closing.
  onCloseRequested(handler: (request: CloseRequest) => void | Promise<void>): Promise<Unlisten>;
}

export interface FolderDialogOptions {
  directory: true;
  multiple: false;
  defaultPath?: string;
  title?: string;
}

export interface ShellBridge {
  label: string;
  invoke(command: string, args?: unknown, raw?: RawBody): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void): Promise<Unlisten>;
  emit(event: string, payload?: unknown): Promise<null>;
  currentWindow: ShellWindow;
  dialog: { open(options: FolderDialogOptions): Promise<string | null> };
  path: { videosDir(): Promise<string> };
  opener: { openUrl(url: string): Promise<null>; openPath(path: string): Promise<null> };
  // Media from the loopback server (the webview cannot play it from a custom scheme), other files from the
  // asset scheme; the path comes normalised (see asset_url.ts) and is percent-encoded by the shell.
  assetUrl(path: string): string;
  fileUrl(path: string): string;
  mediaUrl(path: string): string;
  // The shell delivers events by calling this; pages never do.
  __event(event: string, payload: unknown): void;
}

// Every member, at run time, for the check against the injected script and for stand-ins in tests.
export const SHELL_BRIDGE_MEMBERS = [
  "label",
  "invoke",
  "listen",
  "emit",
  "currentWindow",
  "dialog",
  "path",
  "opener",
  "assetUrl",
  "fileUrl",
  "mediaUrl",
  "__event",
] as const satisfies readonly (keyof ShellBridge)[];

export const SHELL_WINDOW_MEMBERS = [
  "label",
  "startDragging",
  "setSize",
  "setPosition",
  "setAlwaysOnTop",
  "setResizable",
  "setDecorations",
  "setTitle",
  "center",
  "show",
  "hide",
  "setFocus",
  "close",
  "destroy",
  "minimize",
  "maximize",
  "unmaximize",
  "toggleMaximize",
  "isVisible",
  "isMaximized",
  "outerPosition",
  "innerSize",
  "scaleFactor",
  "currentMonitor",
  "onCloseRequested",
] as const satisfies readonly (keyof ShellWindow)[];

// Both lists name every member: a member added to an interface and not to its list fails the type check.
type Unlisted<T, L extends readonly PropertyKey[]> = Exclude<keyof T, L[number]>;
const everyBridgeMember: Unlisted<ShellBridge, typeof SHELL_BRIDGE_MEMBERS> extends never ? true : false = true;
const everyWindowMember: Unlisted<ShellWindow, typeof SHELL_WINDOW_MEMBERS> extends never ? true : false = true;
void everyBridgeMember;
void everyWindowMember;

declare global {
  interface Window {
    __PENNYVALE__?: ShellBridge;
  }
}
