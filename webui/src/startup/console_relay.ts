// Copies the page's console into the program's diagnostic log through `js_log`. Logging never throws and
// never recurses: the relay's own failures are swallowed, not logged.
import { invoke, isInsideShell } from "../shell/bridge";

export type RelayLevel = "info" | "warn" | "error";

function describe(value: unknown): string {
  if (value instanceof Error) return `${value.name}: ${value.message}\n${value.stack ?? ""}`;
  if (value !== null && typeof value === "object") {
    try {
      const json = JSON.stringify(value);
      if (json !== undefined) return json;
    } catch {
      // A cycle or a throwing toJSON: fall through to the plain form.
    }
  }
  return String(value);
}

// The one text that the arguments of a console call become, joined by single spaces.
export function relayText(args: readonly unknown[]): string {
  return args.map(describe).join(" ");
}

// The js_log calls sent and not answered yet.
const inFlight = new Set<Promise<void>>();

export function relay(level: RelayLevel, args: readonly unknown[]): void {
  try {
    if (!isInsideShell()) return;
    const sent = invoke("js_log", { level, message: relayText(args) }).then(
      () => {},
      () => {},
    );
    inFlight.add(sent);
    void sent.then(() => inFlight.delete(sent));
  } catch {
    // Swallowed on purpose: see the file comment.
  }
}

// Settles when every line relayed so far has been answered or has failed; never rejects. A page whose window
// is about to be closed under it waits for this, so its last lines reach the log.
export function relayedLinesDelivered(): Promise<void> {
  return Promise.all(Array.from(inFlight)).then(() => {});
}

let installed = false;

// Wraps console.log/info/warn/error once per page: the kept function runs first, then the relay.
export function installConsoleRelay(): void {
  if (installed) return;
  installed = true;
  const pairs: Array<["log" | "info" | "warn" | "error", RelayLevel]> = [
    ["log", "info"],
    ["info", "info"],
    ["warn", "warn"],
    ["error", "error"],
  ];
  for (const [method, level] of pairs) {
    const kept = console[method].bind(console);
    console[method] = (...args: unknown[]) => {
      kept(...args);
      relay(level, args);
    };
  }
  window.addEventListener("error", (event) => {
    relay("error", [event.error ?? event.message]);
  });
  window.addEventListener("unhandledrejection", (event) => {
    relay("error", ["Unhandled Promise Rejection:", event.reason]);
  });
}
