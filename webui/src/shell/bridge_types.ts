// The object the program injects into every webview before the page's scripts run
// (docs/architecture.md, "Front end and its bridge to the program").
export interface RawBody {
  body: ArrayBuffer;
  headers: Record<string, string>;
}

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export interface ShellBridge {
  invoke(command: string, args?: Record<string, unknown>, raw?: RawBody): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void): Promise<() => void>;
  emit(event: string, payload?: unknown): Promise<void>;
  label: string;
  assetUrl(path: string): string;
}

declare global {
  interface Window {
    __PENNYVALE__?: ShellBridge;
  }
}
