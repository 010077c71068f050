// The built front end in Debian's chromium, with a stub of the program behind the bridge.
//
//   const ui = await start_pages({ fixtures: { get_displays: [...], start_recording: fail("busy") } });
//   const main = await ui.open("main");                        // index.html, label "main"
//   const settings = await ui.open("settings", "mode=settings");
//   await ui.emit("recording-started", null);                  // a back-end event to every page
//   ui.calls_of("start_recording")                             // what the pages invoked, in order
//   await ui.stop();
//
// Every page is one window of one browser context: local storage and its `storage` event are shared as in the
// program. The pages get the program's own bridge script; its calls reach a loopback server that answers them
// from the fixtures, records each call (arguments, raw body, headers), relays page-emitted events to every
// page and records window operations (`plugin:window|…`).
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { existsSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { repo_root, stub_bridge_script } from "./bridge_source";

export const dist_dir = path.join(repo_root, "webui/dist");
export const chromium_path = process.env.PV_CHROMIUM ?? "/usr/bin/chromium";
const chromium_flags = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
  "--disable-quic",
];

// A call as the stub received it.
export interface Call {
  window: string;
  command: string;
  args: unknown;  // the JSON arguments, or null for a raw body
  body: Buffer | null;  // the raw body (camera chunks), or null for JSON arguments
  headers: Record<string, string>;
}

export interface WindowOp {
  window: string;
  op: string;  // "set_size", "show", ...
  args: unknown;
}

export interface EmittedEvent {
  from: string | null;  // the emitting page's label, null for an event pushed by the test
  event: string;
  payload: unknown;
}

// A fixture answer: a value to resolve with, fail(value) to reject with, or a function of the call.
export interface Failure {
  __fail: unknown;
}
export type Answer = unknown | Failure | ((call: Call) => unknown | Failure | Promise<unknown | Failure>);
export const fail = (value: unknown): Failure => ({ __fail: value });
const is_failure = (value: unknown): value is Failure =>
  typeof value === "object" && value !== null && "__fail" in (value as object);

export interface PagesOptions {
  fixtures?: Record<string, Answer>;
  // Files the pages may load through assetUrl/fileUrl/mediaUrl (absolute paths under these folders).
  asset_roots?: string[];
  // The browser's languages (navigator.languages); default en-US.
  locale?: string;
  viewport?: { width: number; height: number };
  // A browser to open the pages in (one per test file saves its start-up); default: one of its own, closed by
  // stop().
  browser?: Browser;
}

// `extra_flags`: for example the fake camera (`--use-fake-device-for-media-stream --use-fake-ui-for-media-stream`).
export function launch_chromium(extra_flags: string[] = []): Promise<Browser> {
  return chromium.launch({ executablePath: chromium_path, headless: true, args: [...chromium_flags, ...extra_flags] });
}

// Window operations answer like the program's shell does for a window that just opened.
const window_defaults: Record<string, unknown> = {
  is_visible: true,
  is_maximized: false,
  outer_position: { x: 0, y: 0 },
  inner_size: { width: 960, height: 120 },
  scale_factor: 1,
  current_monitor: { name: "", x: 0, y: 0, width: 1920, height: 1080, scale_factor: 1 },
};

// The program's report on a whole project's files: where each is, and the camera's recording or null.
export function project_files(folder: string, camera_video_path: string | null = null) {
  return {
    video: { file: "raw.mp4", path: path.join(folder, "raw.mp4"), state: "ok" },
    events: { file: "events.db", path: path.join(folder, "events.db"), state: "ok" },
    camera_video_path,
  };
}

// What the program answers without work on this platform; tests replace any of them with fixtures.
const command_defaults: Record<string, Answer> = {
  js_log: null,
  get_mic_level: 0,
  get_mic_device_name: "Default Microphone",
  get_permission_status: { screen_recording: true, accessibility: true },
  start_mic_monitor: null,
  stop_mic_monitor: null,
  get_client_events_enabled: true,
  get_recording_shortcuts: { pause_resume: "Ctrl+Alt+Shift+P", stop: "Ctrl+Alt+Shift+S" },
  "plugin:path|videos_dir": "/home/user/Videos",
  "plugin:dialog|open": null,
  check_project_files: (call: Call) => project_files((call.args as { projectPath: string }).projectPath),
};

export class Pages {
  readonly calls: Call[] = [];
  readonly window_ops: WindowOp[] = [];
  readonly events: EmittedEvent[] = [];
  readonly console: { window: string; type: string; text: string }[] = [];
  readonly page_errors: { window: string; message: string }[] = [];
  private readonly fixtures = new Map<string, Answer>();
  private readonly pages = new Map<string, Page>();

  constructor(
    private readonly server: Server,
    readonly origin: string,
    private readonly browser: Browser | null,
    readonly context: BrowserContext,
    private readonly asset_roots: string[],
    fixtures: Record<string, Answer>,
  ) {
    for (const [name, answer] of Object.entries({ ...command_defaults, ...fixtures })) this.fixtures.set(name, answer);
  }

  // Sets or replaces the answer of one command (or `plugin:window|op`).
  // The paths of the requests that `open`'s `block` refused.
  readonly blocked: string[] = [];

  fixture(command: string, answer: Answer): void {
    this.fixtures.set(command, answer);
  }

  // Opens the page `index.html?{query}` as the window `label`, and waits until it has loaded. `init` runs in
  // the page before its scripts (device fakes and the like); requests whose path matches `block` fail.
  async open(label: string, query = "", options: { init?: string; block?: RegExp } = {}): Promise<Page> {
    if (this.pages.has(label)) throw new Error(`A page for the window ${label} is already open`);
    const page = await this.context.newPage();
    await page.addInitScript({ content: stub_bridge_script(label, this.origin) });
    if (options.init) await page.addInitScript({ content: options.init });
    if (options.block) {
      const block = options.block;
      await page.route((url) => block.test(url.pathname), (route) => {
        this.blocked.push(new URL(route.request().url()).pathname);
        return route.abort();
      });
    }
    page.on("console", (message) => this.console.push({ window: label, type: message.type(), text: message.text() }));
    page.on("pageerror", (error) => this.page_errors.push({ window: label, message: error.message }));
    page.on("close", () => {
      if (this.pages.get(label) === page) this.pages.delete(label);
    });
    this.pages.set(label, page);
    await page.goto(`${this.origin}/index.html${query ? `?${query.replace(/^\?/, "")}` : ""}`);
    return page;
  }

  page(label: string): Page {
    const page = this.pages.get(label);
    if (!page) throw new Error(`No page is open for the window ${label}`);
    return page;
  }

  labels(): string[] {
    return [...this.pages.keys()];
  }

  // Emits a back-end event to every open page, as the program does.
  async emit(event: string, payload: unknown = null): Promise<void> {
    this.events.push({ from: null, event, payload });
    await this.deliver(event, payload);
  }

  calls_of(command: string): Call[] {
    return this.calls.filter((call) => call.command === command);
  }

  ops_of(window: string): WindowOp[] {
    return this.window_ops.filter((op) => op.window === window);
  }

  // Waits until `check` holds (polled), or fails after `timeout_ms` with `what`.
  async until(check: () => boolean | Promise<boolean>, what: string, timeout_ms = 10000): Promise<void> {
    const deadline = Date.now() + timeout_ms;
    while (!(await check())) {
      if (Date.now() > deadline) throw new Error(`Timed out waiting for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  async stop(): Promise<void> {
    await this.context.close().catch(() => undefined);
    await this.browser?.close().catch(() => undefined);
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }

  private async deliver(event: string, payload: unknown): Promise<void> {
    const script = `window.__PENNYVALE__ && window.__PENNYVALE__.__event(${JSON.stringify(event)}, ${JSON.stringify(payload)})`;
    await Promise.all([...this.pages.values()].map((page) => page.evaluate(script).catch(() => undefined)));
  }

  // The server side of one bridge call.
  async answer(call: Call): Promise<{ ok: boolean; value: unknown }> {
    this.calls.push(call);
    if (call.command === "plugin:event|emit") {
      const { event, payload } = (call.args ?? {}) as { event: string; payload: unknown };
      this.events.push({ from: call.window, event, payload });
      // Delivered after the reply, as the program's events reach the pages from its main loop.
      setTimeout(() => void this.deliver(event, payload), 0);
      return { ok: true, value: null };
    }
    const window_op = /^plugin:window\|(.+)$/.exec(call.command);
    if (window_op) this.window_ops.push({ window: call.window, op: window_op[1], args: call.args });
    let answer = this.fixtures.get(call.command);
    if (answer === undefined && window_op) answer = window_defaults[window_op[1]] ?? null;
    if (answer === undefined) return { ok: false, value: `${call.command} has no fixture in this test` };
    const value = typeof answer === "function" ? await (answer as (call: Call) => unknown)(call) : answer;
    return is_failure(value) ? { ok: false, value: value.__fail } : { ok: true, value: value ?? null };
  }

  // A file, or the byte range asked for (media elements seek with ranges).
  serve_file(root_relative: string, res: ServerResponse, allowed: string[], range?: string): void {
    const file = path.resolve(root_relative);
    const inside = allowed.some((root) => file === root || file.startsWith(root.endsWith("/") ? root : `${root}/`));
    if (!inside || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    const bytes = readFileSync(file);
    const asked = range ? /^bytes=(\d*)-(\d*)$/.exec(range) : null;
    if (asked && (asked[1] || asked[2])) {
      const size = bytes.length;
      const start = asked[1] ? Number(asked[1]) : Math.max(0, size - Number(asked[2]));
      const end = asked[1] && asked[2] ? Math.min(Number(asked[2]), size - 1) : size - 1;
      if (start >= size || start > end) {
        res.writeHead(416, { "content-range": `bytes */${size}` }).end();
        return;
      }
      res.writeHead(206, { "content-type": mime(file), "accept-ranges": "bytes", "content-range": `bytes ${start}-${end}/${size}` })
        .end(bytes.subarray(start, end + 1));
      return;
    }
    res.writeHead(200, { "content-type": mime(file), "accept-ranges": "bytes" }).end(bytes);
  }

  get asset_folders(): string[] {
    return this.asset_roots;
  }
}

function mime(file: string): string {
  const types: Record<string, string> = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript",
    ".css": "text/css",
    ".json": "application/json",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".jpg": "image/jpeg",
    ".woff2": "font/woff2",
    ".wav": "audio/wav",
    ".mp4": "video/mp4",
  };
  return types[path.extname(file).toLowerCase()] ?? "application/octet-stream";
}

function read_body(req: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const parts: Buffer[] = [];
    req.on("data", (chunk: Buffer) => parts.push(chunk));
    req.on("end", () => resolve(Buffer.concat(parts)));
    req.on("error", reject);
  });
}

export async function start_pages(options: PagesOptions = {}): Promise<Pages> {
  if (!existsSync(path.join(dist_dir, "index.html"))) {
    throw new Error(`The front end is not built (${dist_dir}); run tools/build-webui`);
  }
  let pages: Pages | null = null;
  const server = createServer((req, res) => {
    void (async () => {
      const url = new URL(req.url ?? "/", "http://127.0.0.1");
      const ipc = /^\/__pv_ipc__\/([^/]+)\/(.+)$/.exec(url.pathname);
      if (ipc && req.method === "POST" && pages) {
        const body = await read_body(req);
        const headers: Record<string, string> = {};
        for (const [key, value] of Object.entries(req.headers)) {
          if (typeof value === "string") headers[key] = value;
        }
        const raw = headers["x-pv-payload"] === "bytes";
        const call: Call = {
          window: decodeURIComponent(ipc[1]),
          command: decodeURIComponent(ipc[2]),
          args: raw ? null : body.length ? JSON.parse(body.toString("utf8")) : {},
          body: raw ? body : null,
          headers,
        };
        const reply = await pages.answer(call);
        res.writeHead(reply.ok ? 200 : 400, { "content-type": "application/json" }).end(JSON.stringify(reply.value));
        return;
      }
      const file = /^\/__(asset|media)__(\/.*)$/.exec(url.pathname);
      if (file && pages) {
        pages.serve_file(decodeURIComponent(file[2]), res, pages.asset_folders, req.headers.range);
        return;
      }
      const relative = url.pathname === "/" ? "index.html" : decodeURIComponent(url.pathname.slice(1));
      pages?.serve_file(path.join(dist_dir, relative), res, [dist_dir]);
    })().catch((error) => {
      res.writeHead(500).end(String(error));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  if (!address || typeof address === "string") throw new Error("The page server has no port");
  const origin = `http://127.0.0.1:${address.port}`;
  const browser = options.browser ?? (await launch_chromium());
  const context = await browser.newContext({
    locale: options.locale ?? "en-US",
    viewport: options.viewport ?? { width: 960, height: 720 },
  });
  pages = new Pages(server, origin, options.browser ? null : browser, context, (options.asset_roots ?? []).map((p) => path.resolve(p)),
                    options.fixtures ?? {});
  return pages;
}
