// Runs the very script the shell injects into every webview (src/os/shell/bridge_script.cpp) against a
// recording fetch, and checks it against the bridge's types: the members, the window operations' requests and
// the close-request handshake.
import source from "../../../src/os/shell/bridge_script.cpp?raw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SHELL_BRIDGE_MEMBERS, SHELL_WINDOW_MEMBERS, type ShellBridge } from "./bridge_types";
import { currentWindow, invoke } from "./bridge";

const script = source.slice(source.indexOf('R"JS(') + 5, source.indexOf(')JS"'));

interface Sent {
  command: string;
  headers: Record<string, string>;
  body: unknown;
}

let sent: Sent[] = [];
let reply: (command: string) => { ok: boolean; text: string } = () => ({ ok: true, text: "null" });

function inject(label: string): ShellBridge {
  new Function(script.replace("__LABEL__", JSON.stringify(label)).replace("__MEDIA__", '"http://127.0.0.1:9/t"'))();
  return window.__PENNYVALE__!;
}

beforeEach(() => {
  sent = [];
  reply = () => ({ ok: true, text: "null" });
  vi.stubGlobal("fetch", async (url: string, init: { headers: Record<string, string>; body: unknown }) => {
    const command = decodeURIComponent(url.replace("pv://localhost/__pv_ipc__/", ""));
    const body = typeof init.body === "string" ? JSON.parse(init.body) : init.body;
    sent.push({ command, headers: init.headers, body });
    const { ok, text } = reply(command);
    return { ok, text: async () => text };
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.__PENNYVALE__;
});

const settled = () => new Promise((done) => setTimeout(done, 0));

describe("the injected bridge", () => {
  it("has exactly the members the front end's types name", () => {
    const bridge = inject("main");
    expect(Object.keys(bridge).sort()).toEqual([...SHELL_BRIDGE_MEMBERS].sort());
    expect(Object.keys(bridge.currentWindow).sort()).toEqual([...SHELL_WINDOW_MEMBERS].sort());
    expect(bridge.label).toBe("main");
    expect(currentWindow()).toBe(bridge.currentWindow);
  });

  it.each([
    ["startDragging", [], "start_dragging", {}],
    ["setSize", [780, 560], "set_size", { width: 780, height: 560 }],
    ["setPosition", [-10, 20], "set_position", { x: -10, y: 20 }],
    ["setAlwaysOnTop", [true], "set_always_on_top", { value: true }],
    ["setResizable", [false], "set_resizable", { value: false }],
    ["setDecorations", [true], "set_decorations", { value: true }],
    ["setTitle", ["Settings"], "set_title", { title: "Settings" }],
    ["center", [], "center", {}],
    ["show", [], "show", {}],
    ["hide", [], "hide", {}],
    ["setFocus", [], "set_focus", {}],
    ["close", [], "close", {}],
    ["destroy", [], "destroy", {}],
    ["minimize", [], "minimize", {}],
    ["maximize", [], "maximize", {}],
    ["unmaximize", [], "unmaximize", {}],
    ["toggleMaximize", [], "toggle_maximize", {}],
    ["isVisible", [], "is_visible", {}],
    ["isMaximized", [], "is_maximized", {}],
    ["outerPosition", [], "outer_position", {}],
    ["innerSize", [], "inner_size", {}],
    ["scaleFactor", [], "scale_factor", {}],
    ["currentMonitor", [], "current_monitor", {}],
  ] as const)("%s sends plugin:window|%s", async (member, args, op, body) => {
    const win = inject("settings").currentWindow as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>;
    await win[member](...args);
    expect(sent).toEqual([expect.objectContaining({ command: `plugin:window|${op}`, body })]);
  });

  it("sends a raw body as bytes with its headers, and JSON arguments otherwise", async () => {
    inject("camera");
    await invoke(
      "append_camera_recording_chunk",
      {},
      {
        body: new Uint8Array([1, 2, 3]),
        headers: { "x-vireoscope-output-dir": "/p" },
      },
    );
    await invoke("path_exists", { path: "/p" });
    expect(sent[0].headers).toEqual({ "x-vireoscope-output-dir": "/p", "x-pv-payload": "bytes" });
    expect(new Uint8Array(sent[0].body as ArrayBuffer)).toEqual(new Uint8Array([1, 2, 3]));
    expect(sent[1]).toEqual({
      command: "path_exists",
      headers: { "x-pv-payload": "json", "content-type": "application/json" },
      body: { path: "/p" },
    });
  });

  it("rejects with the program's error value", async () => {
    inject("main");
    reply = () => ({ ok: false, text: JSON.stringify({ phase: "checking", code: "check_failed", message: "x" }) });
    await expect(invoke("check_for_update")).rejects.toEqual({ phase: "checking", code: "check_failed", message: "x" });
  });

  it("asks the handlers on a close request: the window closes unless one prevents it", async () => {
    const bridge = inject("main");
    const win = bridge.currentWindow;
    const keepOpen = vi.fn((request: { preventDefault(): void }) => request.preventDefault());
    const undoFirst = await win.onCloseRequested(() => {});
    const undoSecond = await win.onCloseRequested(keepOpen);
    expect(sent.map((s) => [s.command, s.body])).toEqual([["plugin:window|intercept_close", { value: true }]]);

    bridge.__event("window-close-requested", null);
    await settled();
    expect(keepOpen).toHaveBeenCalledTimes(1);
    expect(sent.some((s) => s.command === "plugin:window|destroy")).toBe(false);

    undoSecond();
    bridge.__event("window-close-requested", null);
    await settled();
    expect(sent.filter((s) => s.command === "plugin:window|destroy")).toHaveLength(1);

    undoFirst();
    expect(sent.at(-1)).toEqual(expect.objectContaining({ command: "plugin:window|intercept_close", body: { value: false } }));
  });

  it("delivers events to every listener of the name until it unlistens", async () => {
    const bridge = inject("main");
    const seen: unknown[] = [];
    const unlisten = await bridge.listen("recording-pause-changed", (event) => seen.push(event.payload));
    await bridge.listen("recording-finalized", (event) => seen.push(event));
    bridge.__event("recording-pause-changed", true);
    unlisten();
    bridge.__event("recording-pause-changed", false);
    bridge.__event("recording-finalized", "/p");
    expect(seen).toEqual([true, { event: "recording-finalized", payload: "/p" }]);
  });
});
