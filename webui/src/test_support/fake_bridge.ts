// A stand-in for the injected bridge in Vitest: answers commands from per-test handlers, records every call,
// delivers events to the page's listeners and records window operations. Install it with `installFakeBridge`
// and remove it with `removeFakeBridge` (or let `afterEach` in the test do it).
import type { ShellBridge, ShellEvent, ShellWindow } from "../shell/bridge_types";
import { SHELL_WINDOW_MEMBERS } from "../shell/bridge_types";

export interface RecordedInvoke {
  command: string;
  args: unknown;
  raw?: unknown;
}

export type CommandHandler = (args: any, raw?: unknown) => unknown;

export interface FakeBridge {
  bridge: ShellBridge;
  invokes: RecordedInvoke[];
  emitted: { event: string; payload: unknown }[];
  windowOps: { op: string; args: unknown[] }[];
  // Answers `command` with the handler's value (a thrown error or rejected promise rejects the call).
  answer(command: string, handler: CommandHandler): void;
  // Delivers an event to this page's listeners, as the program does.
  push(event: string, payload?: unknown): void;
  // The arguments of every call of `command`, in order.
  callsOf(command: string): unknown[];
  // How many handlers listen for `event` now.
  listenerCount(event: string): number;
}

export function createFakeBridge(label = "main"): FakeBridge {
  const handlers = new Map<string, CommandHandler>();
  const listeners = new Map<string, Set<(event: ShellEvent) => void>>();
  const fake: Omit<FakeBridge, "bridge"> = {
    invokes: [],
    emitted: [],
    windowOps: [],
    answer: (command, handler) => void handlers.set(command, handler),
    push: (event, payload = null) => {
      for (const handler of Array.from(listeners.get(event) ?? [])) handler({ event, payload });
    },
    callsOf: (command) => fake.invokes.filter((call) => call.command === command).map((call) => call.args),
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
  const windowOp =
    (op: string) =>
    (...args: unknown[]) => {
      fake.windowOps.push({ op, args });
      if (op === "isVisible" || op === "isMaximized") return Promise.resolve(true);
      if (op === "outerPosition") return Promise.resolve({ x: 0, y: 0 });
      if (op === "innerSize") return Promise.resolve({ width: 960, height: 120 });
      if (op === "scaleFactor") return Promise.resolve(1);
      if (op === "currentMonitor") return Promise.resolve(null);
      if (op === "onCloseRequested") return Promise.resolve(() => {});
      return Promise.resolve(null);
    };
  const currentWindow = Object.fromEntries(SHELL_WINDOW_MEMBERS.map((member) => [member, member === "label" ? label : windowOp(member)])) as unknown as ShellWindow;
  const bridge: ShellBridge = {
    label,
    invoke: async (command, args, raw) => {
      fake.invokes.push(raw === undefined ? { command, args } : { command, args, raw });
      const handler = handlers.get(command);
      if (!handler) throw `${command} is not answered in this test`;
      return handler(args, raw);
    },
    listen: async (event, handler) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => void listeners.get(event)?.delete(handler);
    },
    emit: async (event, payload) => {
      fake.emitted.push({ event, payload: payload ?? null });
      fake.push(event, payload ?? null);
      return null;
    },
    currentWindow,
    dialog: { open: async () => null },
    path: { videosDir: async () => "/home/user/Videos" },
    opener: { openUrl: async () => null, openPath: async () => null },
    assetUrl: (path) => `asset://localhost${path}`,
    fileUrl: (path) => `asset://localhost${path}`,
    mediaUrl: (path) => `http://127.0.0.1:1/token${path}`,
    __event: (event, payload) => fake.push(event, payload),
  };
  return { ...fake, bridge };
}

export function installFakeBridge(label = "main"): FakeBridge {
  const fake = createFakeBridge(label);
  window.__PENNYVALE__ = fake.bridge;
  return fake;
}

export function removeFakeBridge(): void {
  delete window.__PENNYVALE__;
}
