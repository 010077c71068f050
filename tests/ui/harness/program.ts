// The real program under a private X server, driven by WebKitWebDriver through the W3C endpoints.
//
//   const app = await start_program({ monitors: [...], compositor: true });
//   await app.invoke("main", "set_project_library_mode");         // through the page's own bridge
//   const settings = await app.window("settings");                // waits for the window's page
//   await app.script("settings", "return location.search");
//   const x = await app.x_window("main");                         // X's view: geometry, map state, _NET_WM_STATE
//   await app.pointer.click(100, 100);                            // real pointer and keys (xdotool)
//   await app.stop();
//
// Windows are found by the label of their page's bridge (`window.__PENNYVALE__.label`). The program runs with
// its own data folder; `log()` reads its diagnostic log. Everything started here is stopped by its PID.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { repo_root } from "./bridge_source";
import { hang_report } from "./hang_report";
import { LANGUAGES } from "../../../webui/src/i18n/languages";
import { remove_folder, start_x_server, stop_child, wait_until, type Rect, type XServer, type XServerOptions } from "./x_server";

export { wait_until, type Rect } from "./x_server";

export const program_path = process.env.PV_PROGRAM ?? path.join(repo_root, "build/bin/pennyvale");

export interface ProgramOptions extends XServerOptions {
  // Extra environment of the program (PENNYVALE_LOG, ...).
  env?: Record<string, string>;
  // A home folder of an earlier run to start in again (kept on stop; the caller removes it).
  home?: string;
  // Another account to run the program as (the driver and what it starts); the X server stays this process's.
  user?: { uid: number; gid: number };
}

export interface XWindow {
  id: string;
  title: string;
  x: number;  // absolute position of the client area, physical pixels
  y: number;
  width: number;
  height: number;
  viewable: boolean;
  state: string[];  // _NET_WM_STATE atoms
  types: string[];  // _NET_WM_WINDOW_TYPE atoms
}

export type Reply = { ok: unknown } | { err: unknown };

// The W3C WebDriver endpoints that the tests need, and nothing more.
class WebDriverClient {
  // What the program's log said last, added to a call that got no answer, so a hang in a far-away run says where
  // the program stood.
  log_tail: () => string = () => "";
  // The stacks of the program's main threads, taken at the first call that got no answer (see hang_report.ts).
  hang_stacks: () => string = () => "";
  private stacks_taken = false;

  constructor(readonly base: string) {}

  // A call the driver never answers (a page whose process hangs) fails after this long and names the call, instead of
  // holding the test until its own time-out with nothing said.
  static readonly CALL_TIMEOUT_MS = 90000;
  // The session's first call starts the program, which takes longer on a loaded machine.
  static readonly START_TIMEOUT_MS = 240000;

  async request(method: string, route: string, body?: unknown, timeout_ms = WebDriverClient.CALL_TIMEOUT_MS): Promise<unknown> {
    const response = await fetch(`${this.base}${route}`, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeout_ms),
    }).catch((error: Error) => {
      const detail = body === undefined ? "" : ` ${JSON.stringify(body).slice(0, 200)}`;
      if (error.name !== "TimeoutError") throw new Error(`WebDriver ${method} ${route}${detail}: ${error.message}`);
      const stacks = this.stacks_taken ? "" : `\n${this.hang_stacks()}`;
      this.stacks_taken = true;
      throw new Error(`WebDriver ${method} ${route}${detail}: no answer in ${timeout_ms / 1000} s${stacks}\nthe program's log ends:\n${this.log_tail()}`);
    });
    const text = await response.text();
    const parsed = text ? (JSON.parse(text) as { value?: unknown }) : {};
    if (!response.ok) {
      throw new Error(`WebDriver ${method} ${route}: ${response.status} ${JSON.stringify(parsed.value ?? text)}`);
    }
    return parsed.value;
  }
}

// The settings window's title in any of the interface's languages.
const settings_titles = LANGUAGES.map((language) => language.table["settings.title"]);
export const settings_title = new RegExp(`^(${settings_titles.join("|")})$`);

export class Program {
  readonly data_dir: string;
  private handles = new Map<string, string>();  // label -> window handle
  private current: string | null = null;
  program_pid: number | null = null;

  constructor(
    readonly x: XServer,
    private readonly driver: ChildProcess,
    private readonly client: WebDriverClient,
    readonly session: string,
    private readonly folder: string,
    private readonly keep_folder = false,
  ) {
    this.data_dir = path.join(folder, "data");
  }

  private route(suffix: string): string {
    return `/session/${this.session}${suffix}`;
  }

  // The labels of the windows whose pages are loaded, found through every window handle.
  async labels(): Promise<string[]> {
    const handles = (await this.client.request("GET", this.route("/window/handles"))) as string[];
    const labels: string[] = [];
    this.handles.clear();
    for (const handle of handles) {
      try {
        await this.client.request("POST", this.route("/window"), { handle });
        this.current = handle;
        const label = (await this.client.request("POST", this.route("/execute/sync"), {
          script: "return window.__PENNYVALE__ ? window.__PENNYVALE__.label : null",
          args: [],
        })) as string | null;
        if (label) {
          this.handles.set(label, handle);
          labels.push(label);
        }
      } catch {
        // A window closing while we look is no window.
      }
    }
    return labels.sort();
  }

  // Waits until a window with this label has a page, and returns its handle.
  async window(label: string, timeout_ms = 60000): Promise<string> {
    return wait_until(async () => {
      await this.labels();
      return this.handles.get(label);
    }, `the window ${label}`, timeout_ms, 200);
  }

  private async focus_handle(label: string): Promise<void> {
    let handle = this.handles.get(label) ?? (await this.window(label));
    if (this.current === handle) return;
    try {
      await this.client.request("POST", this.route("/window"), { handle });
    } catch {
      // Closed since we looked (a label can come back with a new window): look again.
      handle = await this.window(label);
      await this.client.request("POST", this.route("/window"), { handle });
    }
    this.current = handle;
  }

  // Runs a script (a function body) in the window's page and returns its value.
  async script(label: string, body: string, args: unknown[] = []): Promise<unknown> {
    await this.focus_handle(label);
    return this.client.request("POST", this.route("/execute/sync"), { script: body, args });
  }

  // Runs a script whose `leave` takes its own page away (closes its window, reloads it, ends the program) once
  // the call has returned; `first` runs at once. The page can still go before the driver has read the call's
  // result, which it then answers with "Could not parse script result": the script ran, and the caller's next
  // step waits for what it did.
  async script_leaving(label: string, leave: string, first = ""): Promise<void> {
    try {
      await this.script(label, `${first} setTimeout(() => { ${leave} }, 0); return null;`);
    } catch (error) {
      if (!String((error as Error).message).includes("Could not parse script result")) throw error;
    }
  }

  // Runs an asynchronous script: `done` is its last argument.
  async script_async(label: string, body: string, args: unknown[] = []): Promise<unknown> {
    await this.focus_handle(label);
    return this.client.request("POST", this.route("/execute/async"), { script: body, args });
  }

  // A command through the window's own bridge, as its page would send it.
  async invoke(label: string, command: string, args: Record<string, unknown> = {}): Promise<Reply> {
    return (await this.script_async(
      label,
      `const done = arguments[arguments.length - 1];
       window.__PENNYVALE__.invoke(arguments[0], arguments[1]).then((v) => done({ ok: v }), (e) => done({ err: e }));`,
      [command, args],
    )) as Reply;
  }

  // Starts recording the given events in the window's page; `heard(label)` returns them.
  async listen(label: string, events: string[]): Promise<void> {
    await this.script_async(
      label,
      `const done = arguments[arguments.length - 1];
       window.__pvHeard = window.__pvHeard || [];
       Promise.all(arguments[0].map((name) => window.__PENNYVALE__.listen(name, (e) => window.__pvHeard.push(e)))).then(() => done(null));`,
      [events],
    );
  }
  async heard(label: string): Promise<{ event: string; payload: unknown }[]> {
    return (await this.script(label, "return window.__pvHeard || []")) as { event: string; payload: unknown }[];
  }

  // Waits until the page has heard `count` emits of `event`.
  async until_heard(label: string, event: string, count: number, timeout_ms = 30000): Promise<void> {
    await wait_until(async () => (await this.heard(label)).filter((e) => e.event === event).length >= count,
      `${count} × ${event} in ${label}`, timeout_ms, 100);
  }

  // A page's open alert() or confirm(), read and answered through WebDriver's prompt endpoints (under
  // automation the webview leaves them to the driver). Only a known window is switched to: a script would
  // answer the prompt itself.
  async until_prompt(label: string, timeout_ms = 30000): Promise<string> {
    await this.focus_handle(label);
    return wait_until(async () => {
      try {
        return (await this.client.request("GET", this.route("/alert/text"))) as string;
      } catch {
        return null;
      }
    }, `a prompt in ${label}`, timeout_ms, 100);
  }
  async answer_prompt(label: string, accept: boolean): Promise<void> {
    await this.focus_handle(label);
    await this.client.request("POST", this.route(accept ? "/alert/accept" : "/alert/dismiss"), {});
  }

  async until_labels(check: (labels: string[]) => boolean, what: string, timeout_ms = 30000): Promise<string[]> {
    return wait_until(async () => {
      const labels = await this.labels();
      return check(labels) ? labels : null;
    }, what, timeout_ms, 200);
  }

  // The window's page as a PNG (WebKit's own rendering, not the screen).
  async page_screenshot(label: string): Promise<Buffer> {
    await this.focus_handle(label);
    return Buffer.from((await this.client.request("GET", this.route("/screenshot"))) as string, "base64");
  }

  // What X shows: the whole screen as a PNG.
  async screen_png(): Promise<Buffer> {
    return (await this.x.tool("import", ["-window", "root", "png:-"], "buffer")) as Buffer;
  }

  // The screen once a window shows what its page holds now: a page's change reaches the screen a few frames
  // after its document has it (the compositing manager draws last), and a picture taken at once showed the
  // screen before it. Waits for the page's next two frames, then (a few tenths at most: a scene may never
  // stand still) for the screen to stop changing.
  async screen_png_of(label: string): Promise<Buffer> {
    await this.script_async(label, "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));")
      .catch(() => undefined);
    let last = await this.screen_png();
    for (let tries = 0; tries < 5; ++tries) {
      await new Promise((settle) => setTimeout(settle, 100));
      const now = await this.screen_png();
      if (now.equals(last)) return now;
      last = now;
    }
    return last;
  }

  // An X tool's output, tried again a few times when it fails (as they now and then do on a loaded machine);
  // empty when it never succeeds (a window that went away).
  private async x_text_retrying(program: string, ...args: string[]): Promise<string> {
    for (let attempt = 0; attempt < 3; ++attempt) {
      try {
        return await this.x.text(program, ...args);
      } catch {
        await new Promise((done) => setTimeout(done, 100));
      }
    }
    return "";
  }

  // The program's top-level X windows whose title matches, with X's view of them (mapped or not).
  async x_windows(title: RegExp): Promise<XWindow[]> {
    if (!this.program_pid) return [];
    const ids = (await this.x_text_retrying("xdotool", "search", "--all", "--pid", String(this.program_pid), "--name", "."))
      .split("\n")
      .filter(Boolean);
    const out: XWindow[] = [];
    for (const id of ids) {
      const props = await this.x_text_retrying("xprop", "-id", id, "_NET_WM_NAME", "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE");
      const name = /_NET_WM_NAME\(UTF8_STRING\) = "(.*)"/.exec(props)?.[1];
      if (name === undefined || !title.test(name)) continue;
      const info = await this.x.text("xwininfo", "-id", id).catch(() => "");
      const number = (key: string) => Number(new RegExp(`${key}:\\s+(-?\\d+)`).exec(info)?.[1] ?? NaN);
      const atoms = (key: string) =>
        (new RegExp(`${key}\\(ATOM\\) = (.*)`).exec(props)?.[1] ?? "").split(",").map((a) => a.trim()).filter(Boolean);
      out.push({
        id,
        title: name,
        x: number("Absolute upper-left X"),
        y: number("Absolute upper-left Y"),
        width: number("Width"),
        height: number("Height"),
        viewable: /Map State: IsViewable/.test(info),
        state: atoms("_NET_WM_STATE"),
        types: atoms("_NET_WM_WINDOW_TYPE"),
      });
    }
    return out;
  }

  // The one X window of a title (the program's windows are titled by kind: "Camera", "Overlay", ...).
  async x_window(title: string | RegExp): Promise<XWindow> {
    const found = await this.x_windows(typeof title === "string" ? new RegExp(`^${title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`) : title);
    if (found.length !== 1) throw new Error(`${found.length} X windows titled ${title}`);
    return found[0];
  }

  // Waits until X shows the window titled `title` as `check` wants it.
  async until_x(title: string | RegExp, check: (w: XWindow) => boolean, what: string, timeout_ms = 30000): Promise<XWindow> {
    let last: XWindow | null = null;
    try {
      return await wait_until(async () => {
        last = await this.x_window(title);
        return check(last) ? last : null;
      }, what, timeout_ms, 100);
    } catch (error) {
      throw new Error(`${(error as Error).message}; last seen ${JSON.stringify(last)}`);
    }
  }

  // Another program's top-level window by its title (a test window), with X's view of it.
  async until_x_any(title: string, check: (w: XWindow) => boolean, what: string, timeout_ms = 30000): Promise<XWindow> {
    return wait_until(async () => {
      const id = (await this.x.text("xdotool", "search", "--name", `^${title}$`).catch(() => "")).split("\n").filter(Boolean)[0];
      if (!id) return null;
      const info = await this.x.text("xwininfo", "-id", id);
      const number = (key: string) => Number(new RegExp(`${key}:\\s+(-?\\d+)`).exec(info)?.[1] ?? NaN);
      const w: XWindow = { id, title, x: number("Absolute upper-left X"), y: number("Absolute upper-left Y"), width: number("Width"),
        height: number("Height"), viewable: /Map State: IsViewable/.test(info), state: [], types: [] };
      return check(w) ? w : null;
    }, what, timeout_ms, 100);
  }

  // Waits until the X windows with a matching title are as `check` wants them.
  async wait_x(title: RegExp, check: (ws: XWindow[]) => boolean, what: string, timeout_ms = 30000): Promise<XWindow[]> {
    let last: XWindow[] = [];
    try {
      return await wait_until(async () => {
        last = await this.x_windows(title);
        return check(last) ? last : null;
      }, what, timeout_ms, 100);
    } catch (error) {
      throw new Error(`${(error as Error).message}; last seen ${JSON.stringify(last)}`);
    }
  }

  // The X title of a window by its label (the program titles its windows by kind).
  // The settings window is titled in the interface's language, whichever it is.
  static title_of(label: string): string | RegExp {
    if (label.startsWith("overlay_monitor_")) return "Overlay";
    if (label === "settings") return settings_title;
    return ({ main: "Pennyvale", recording_control: "Recording", camera: "Camera", crop: "Crop recording", "crop-editor": "Crop recording" } as Record<string, string>)[label] ?? label;
  }

  // Where an element of a window's page is on the screen (physical pixels; X has scale 1 here): the page's
  // own rectangle of it, moved by the X window's client origin. `at` picks a point inside it (0..1 each way;
  // the centre when absent). An overlay is told apart from the others by the monitor its page covers.
  async screen_point(label: string, selector: string, at: { fx: number; fy: number } = { fx: 0.5, fy: 0.5 }): Promise<{ x: number; y: number }> {
    const box = (await wait_until(async () => (await this.script(label,
      `const e = document.querySelector(arguments[0]);
       if (!e) return null;
       const r = e.getBoundingClientRect();
       return r.width > 0 && r.height > 0 ? { x: r.x, y: r.y, width: r.width, height: r.height } : null;`, [selector])) as Rect | null,
      `${selector} in ${label}`, 30000, 100));
    let origin: XWindow;
    if (label.startsWith("overlay_monitor_")) {
      const query = new URLSearchParams((await this.script(label, "return location.search")) as string);
      const [qx, qy] = [Number(query.get("x")), Number(query.get("y"))];
      const found = (await this.x_windows(/^Overlay$/)).find((w) => w.x === qx && w.y === qy);
      if (!found) throw new Error(`no overlay X window at ${qx},${qy}`);
      origin = found;
    } else {
      // X tools can fail now and then on a loaded machine; a window that is there is found on a later look.
      origin = await wait_until(async () => this.x_window(Program.title_of(label)).catch(() => null), `the X window of ${label}`, 10000, 100);
    }
    return { x: Math.round(origin.x + box.x + box.width * at.fx), y: Math.round(origin.y + box.y + box.height * at.fy) };
  }

  // A real click (xdotool) on an element of a window's page.
  async click_on(label: string, selector: string, button = 1): Promise<void> {
    const point = await this.screen_point(label, selector);
    await this.pointer.click(point.x, point.y, button);
  }

  // xdotool's synced move waits without end for the pointer to change place: a move to where it already is
  // (a second click on the same button) hung for minutes. The move is sent plain and the pointer's place
  // polled, with a time limit.
  private async move_pointer(to_x: number, to_y: number): Promise<void> {
    const x = Math.round(to_x), y = Math.round(to_y);  // the pointer's places are whole pixels
    const there = async () => {
      const at = await this.x.text("xdotool", "getmouselocation", "--shell");
      return new RegExp(`^X=${x}$`, "m").test(at) && new RegExp(`^Y=${y}$`, "m").test(at);
    };
    if (await there()) return;
    await this.x.text("xdotool", "mousemove", String(x), String(y));
    await wait_until(there, `the pointer at ${x}, ${y}`, 10000, 10);
  }

  readonly pointer = {
    move: (x: number, y: number) => this.move_pointer(x, y),
    click: async (x: number, y: number, button = 1) => {
      await this.move_pointer(x, y);
      await this.x.text("xdotool", "click", String(button));
    },
    down: (button = 1) => this.x.text("xdotool", "mousedown", String(button)),
    up: (button = 1) => this.x.text("xdotool", "mouseup", String(button)),
  };
  readonly keys = {
    press: (...keys: string[]) => this.x.text("xdotool", "key", "--clearmodifiers", ...keys),
    type: (text: string) => this.x.text("xdotool", "type", "--delay", "20", text),
  };

  // Every diagnostic log file of the run, oldest first.
  log(): string {
    const dir = path.join(this.data_dir, "com.orrindell.pennyvale", "logs");
    if (!existsSync(dir)) return "";
    return readdirSync(dir)
      .sort()
      .map((file) => readFileSync(path.join(dir, file), "utf8"))
      .join("");
  }

  async until_log(pattern: RegExp, timeout_ms = 30000): Promise<RegExpExecArray> {
    return wait_until(async () => pattern.exec(this.log()), `the log line ${pattern}`, timeout_ms, 100);
  }

  // Whether the program's process still runs.
  alive(): boolean {
    if (!this.program_pid) return false;
    try {
      process.kill(this.program_pid, 0);
      return true;
    } catch {
      return false;
    }
  }

  async stop(): Promise<void> {
    await this.client.request("DELETE", this.route("")).catch(() => undefined);
    if (this.program_pid && this.alive()) {
      const pid = this.program_pid;
      try {
        process.kill(pid, "SIGTERM");
        await wait_until(async () => !this.alive(), "the program to end", 5000).catch(() => process.kill(pid, "SIGKILL"));
      } catch {
        // Already gone.
      }
    }
    await stop_child(this.driver);
    await this.x.stop();
    if (!this.keep_folder) remove_folder(this.folder);
  }

  // The folder the program runs in as its home.
  get home(): string {
    return this.folder;
  }
}

async function start_driver(x: XServer, env: NodeJS.ProcessEnv, user?: { uid: number; gid: number }): Promise<{ driver: ChildProcess; client: WebDriverClient }> {
  for (let attempt = 0; attempt < 10; ++attempt) {
    const port = 20000 + Math.floor(Math.random() * 30000);
    const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore", ...user });
    const client = new WebDriverClient(`http://127.0.0.1:${port}`);
    const up = await wait_until(
      async () => {
        if (driver.exitCode !== null) return "gone";
        const response = await fetch(`${client.base}/status`);
        return response.ok ? "up" : null;
      },
      "WebKitWebDriver",
      10000,
      100,
    ).catch(() => "gone");
    if (up === "up") return { driver, client };
    await stop_child(driver);
  }
  void x;
  throw new Error("WebKitWebDriver did not start");
}

export async function start_program(options: ProgramOptions = {}): Promise<Program> {
  if (!existsSync(program_path)) throw new Error(`The program is not built (${program_path})`);
  const x = await start_x_server(options);
  const folder = options.home ?? mkdtempSync(path.join(tmpdir(), "pv-program-"));
  try {
    const env = x.env({
      XDG_DATA_HOME: path.join(folder, "data"),
      XDG_CONFIG_HOME: path.join(folder, "config"),
      XDG_CACHE_HOME: path.join(folder, "cache"),
      HOME: folder,
      PENNYVALE_AUTOMATION: "1",
      NO_AT_BRIDGE: "1",
      ...options.env,
    });
    const { driver, client } = await start_driver(x, env, options.user);
    const session = (await client.request("POST", "/session", {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary: program_path, args: ["--automation"] } },
      },
    }, WebDriverClient.START_TIMEOUT_MS)) as { sessionId: string };
    const program = new Program(x, driver, client, session.sessionId, folder, options.home !== undefined);
    client.log_tail = () => program.log().split("\n").slice(-40).join("\n");
    await program.window("main");
    // The program's PID, for X queries by process and for stopping it.
    const main_id = await wait_until(
      async () => (await x.text("xdotool", "search", "--all", "--name", "^Pennyvale$").catch(() => "")).split("\n").filter(Boolean)[0],
      "the main X window",
    );
    const pid = /= (\d+)/.exec(await x.text("xprop", "-id", main_id, "_NET_WM_PID"))?.[1];
    program.program_pid = pid ? Number(pid) : null;
    client.hang_stacks = () => (program.program_pid ? hang_report(program.program_pid) : "");
    return program;
  } catch (error) {
    if (options.home === undefined) remove_folder(folder);
    await x.stop();
    throw error;
  }
}

export type { Rect as MonitorRect };
export const two_monitors: Rect[] = [
  { x: 0, y: 0, width: 1920, height: 1080 },
  { x: 1920, y: 0, width: 1280, height: 1024 },
];
