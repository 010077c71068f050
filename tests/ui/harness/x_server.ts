// A private X server for one test file: Xvfb, openbox (keep-above, maximise, the work area) and, when asked,
// xcompmgr (real transparency). Monitors are laid out with `xrandr --setmonitor`. Everything it starts is
// stopped by its PID.
import { spawn, execFile, type ChildProcess } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, openSync, closeSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";

const run_file = promisify(execFile);

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface XServerOptions {
  compositor?: boolean;  // default true
  // The monitors, left to right; default one 1920 x 1080 monitor. The screen is their bounding box.
  monitors?: Rect[];
}

export async function wait_until<T>(
  probe: () => Promise<T | undefined | null | false>,
  what: string,
  timeout_ms = 30000,
  every_ms = 50,
): Promise<T> {
  const deadline = Date.now() + timeout_ms;
  let last_error: unknown = null;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last_error = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`Timed out waiting for ${what}${last_error ? ` (last error: ${String(last_error)})` : ""}`);
    }
    await new Promise((resolve) => setTimeout(resolve, every_ms));
  }
}

export class XServer {
  readonly children: ChildProcess[] = [];
  compositor: ChildProcess | null = null;
  constructor(
    readonly display: string,
    readonly folder: string,
  ) {}

  env(extra: Record<string, string> = {}): NodeJS.ProcessEnv {
    return { ...process.env, DISPLAY: this.display, ...extra };
  }

  // Runs an X client tool (xdotool, xprop, xwininfo, xrandr, import) against this server.
  async tool(program: string, args: string[], encoding: BufferEncoding | "buffer" = "utf8"): Promise<string | Buffer> {
    const { stdout } = await run_file(program, args, {
      env: this.env(),
      encoding: encoding === "buffer" ? "buffer" : encoding,
      maxBuffer: 256 << 20,
    });
    return stdout;
  }
  async text(program: string, ...args: string[]): Promise<string> {
    return (await this.tool(program, args)) as string;
  }

  start_child(program: string, args: string[]): ChildProcess {
    const child = spawn(program, args, { env: this.env(), stdio: "ignore" });
    this.children.push(child);
    return child;
  }

  async start_compositor(): Promise<void> {
    if (this.compositor) return;
    this.compositor = this.start_child("xcompmgr", []);
    await wait_until(async () => await this.composited(), "the compositing manager");
  }

  async stop_compositor(): Promise<void> {
    if (!this.compositor) return;
    await stop_child(this.compositor);
    this.compositor = null;
    await wait_until(async () => !(await this.composited()), "the compositing manager to let go");
  }

  // Whether the compositing manager has taken the screen: xcompmgr names the window that holds the
  // compositing selection after itself once it has registered.
  async composited(): Promise<boolean> {
    if (!this.compositor || this.compositor.exitCode !== null || this.compositor.signalCode !== null) return false;
    const found = await this.text("xdotool", "search", "--name", "^xcompmgr$").catch(() => "");
    return found.trim().length > 0;
  }

  async stop(): Promise<void> {
    for (const child of [...this.children].reverse()) await stop_child(child);
    this.children.length = 0;
    remove_folder(this.folder);
  }
}

// Removes a test's temporary folder. Helper processes of the program (the web and network processes) can
// still write into it for a moment after it ended, so a removal racing them is tried again; a folder that
// still cannot go is left in the temporary directory with a warning, never a failed test.
export function remove_folder(folder: string): void {
  try {
    rmSync(folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch (error) {
    console.warn(`Could not remove ${folder}: ${(error as Error).message}`);
  }
}

export async function stop_child(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null || child.pid === undefined) return;
  const gone = new Promise<void>((resolve) => child.once("exit", () => resolve()));
  process.kill(child.pid, "SIGTERM");
  const timer = setTimeout(() => {
    if (child.exitCode === null && child.signalCode === null && child.pid !== undefined) process.kill(child.pid, "SIGKILL");
  }, 3000);
  await gone;
  clearTimeout(timer);
}

export async function start_x_server(options: XServerOptions = {}): Promise<XServer> {
  const monitors = options.monitors ?? [{ x: 0, y: 0, width: 1920, height: 1080 }];
  const width = Math.max(...monitors.map((m) => m.x + m.width));
  const height = Math.max(...monitors.map((m) => m.y + m.height));
  const folder = mkdtempSync(path.join(tmpdir(), "pv-x-"));
  const number_file = path.join(folder, "display");
  const fd = openSync(number_file, "w");
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp", "-noreset"], {
    stdio: ["ignore", "ignore", "ignore", fd],
  });
  closeSync(fd);
  const number = await wait_until(async () => readFileSync(number_file, "utf8").trim(), "Xvfb to start", 30000);
  const server = new XServer(`:${number}`, folder);
  server.children.push(xvfb);
  try {
    if (monitors.length > 1 || monitors[0].width !== width || monitors[0].height !== height) {
      // The first monitor takes the screen's output; the others are added beside it.
      for (const [i, m] of monitors.entries()) {
        const geometry = `${m.width}/${Math.round(m.width / 3.78)}x${m.height}/${Math.round(m.height / 3.78)}+${m.x}+${m.y}`;
        await server.text("xrandr", "--setmonitor", `pv-${i}`, geometry, i === 0 ? "screen" : "none");
      }
    }
    server.start_child("openbox", ["--sm-disable"]);
    await wait_until(
      async () => (await server.text("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")).includes("window id"),
      "openbox to take the screen",
    );
    if (options.compositor ?? true) await server.start_compositor();
  } catch (error) {
    await server.stop();
    throw error;
  }
  return server;
}
