// The settings window and the editor's transcript in the real program, as a new user meets them: the
// settings from the toolbar with the usage switch, a language, the update row against a loopback manifest
// server, auto zoom switched off and a storage folder chosen through the folder dialog; then a spoken
// recording that lands in that folder and opens with auto zoom off, Generate without a model (the settings
// open at the models), the model downloaded from a loopback server, Generate again, a corrected segment that
// is saved to transcript.json, shown by the preview and still there after reopening; the model's deletion
// with its confirmation; last a language that is still chosen after the program starts again.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync, spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { createServer, type Server } from "node:http";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { repo_root } from "../harness/bridge_source";
import { Program, settings_title, start_program, wait_until, type XWindow } from "../harness/program";
import { remove_folder } from "../harness/x_server";

let app: Program;
let server: Server;
let work: string;
let home: string;      // the program's home, kept across its restart
let storage: string;   // the recording folder chosen in the settings
let model: Buffer;
let program_env: Record<string, string>;
const served: string[] = [];
// How the manifest is answered: at once, after a pause (so the row's checking text can be seen), or with a
// server error.
let manifest_answer: "now" | "slow" | "fail" = "now";
let manifest_held: (() => void) | null = null;
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

// The version this build reports, from the project's own definition.
const installed_version = /project\(pennyvale VERSION ([0-9.]+)/.exec(readFileSync(path.join(repo_root, "CMakeLists.txt"), "utf8"))![1];

// One loopback server for the model and the release manifest. The model goes in slices with a pause between
// them, so that the download shows its progress; the manifest names the version already installed.
function serve(): Promise<string> {
  server = createServer((req, res) => {
    served.push(req.url ?? "");
    if (req.url === "/releases/linux/latest.json") {
      if (manifest_answer === "fail") return void res.writeHead(500).end("down for maintenance");
      const { port } = server.address() as { port: number };
      const manifest = { version: installed_version, platforms: { "linux-x86_64": { url: `http://127.0.0.1:${port}/package`, signature: "" } } };
      const answer = () => void res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(manifest));
      if (manifest_answer === "slow") manifest_held = answer;
      else answer();
      return;
    }
    if (req.url !== "/ggml-small.bin") return void res.writeHead(404).end();
    res.writeHead(200, { "content-type": "application/octet-stream", "content-length": String(model.length) });
    const slices = 20;
    const size = Math.ceil(model.length / slices);
    let sent = 0;
    const next = () => {
      if (sent >= model.length || res.destroyed) return void res.end();
      res.write(model.subarray(sent, sent + size));
      sent += size;
      setTimeout(next, 150);
    };
    next();
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => {
    const address = server.address();
    resolve(typeof address === "object" && address ? `http://127.0.0.1:${address.port}` : "");
  }));
}

beforeAll(async () => {
  work = mkdtempSync(path.join(tmpdir(), "pv-settings-transcript-"));
  home = path.join(work, "home");
  storage = path.join(work, "Screen videos");
  mkdirSync(home);
  mkdirSync(storage);
  const model_path = path.join(work, "ggml-small.bin");
  execFileSync(path.join(repo_root, "tools/make-test-whisper-model"), [model_path]);
  model = readFileSync(model_path);
  const base = await serve();
  program_env = {
    PENNYVALE_MODEL_BASE_URL: base,
    PENNYVALE_MODEL_SHA1: `small=${createHash("sha1").update(model).digest("hex")}`,
    PENNYVALE_UPDATE_ENDPOINT: `${base}/releases/{{target}}/latest.json`,
    PENNYVALE_UPDATE_PUBKEY: readFileSync(path.join(repo_root, "tests/fixtures/update_signing/test.pub")).toString("base64"),
    // whisper.cpp's threads wait without spinning: the machine is busy with other tests.
    OMP_WAIT_POLICY: "passive",
  };
  app = await start_program({ home, env: program_env });
  await app.listen("main", ["recording-finalized"]);
}, 300000);

afterAll(async () => {
  await app?.stop();
  await new Promise<void>((done) => (server ? server.close(() => done()) : done()));
  if (work) remove_folder(work);
});

const query = (label: string, body: string, args: unknown[] = []) => app.script(label, body, args);
const text_of = (label: string, selector: string) =>
  query(label, "const e = document.querySelector(arguments[0]); return e ? e.textContent : null", [selector]) as Promise<string | null>;
const attr_of = (label: string, selector: string, name: string) =>
  query(label, "const e = document.querySelector(arguments[0]); return e ? e.getAttribute(arguments[1]) : null", [selector, name]) as Promise<string | null>;

async function until(label: string, body: string, what: string, timeout_ms = 30000, args: unknown[] = []): Promise<unknown> {
  return wait_until(async () => (await query(label, body, args).catch(() => null)) || null, what, timeout_ms, 100);
}

// Where the settings window sits (centred, as the first test checks), looked up once: a look at X's windows
// costs seconds on a loaded machine.
let settings_window: XWindow | null = null;

// A real click on the settings' first element of the selector whose text contains `text` (any element when
// absent). The list scrolls, so the element is scrolled into view first (a point below the window's edge lands
// on whatever lies under it), to the list's top or bottom: the toolbar or a control bar, kept above other
// windows, can cover the middle of the centred settings window. X says which window is under the point.
async function click(label: "settings", selector: string, text?: string): Promise<void> {
  settings_window ??= await app.x_window(Program.title_of(label));
  const own = settings_window;
  const reaches = async (p: { x: number; y: number }) => {
    await app.pointer.move(p.x, p.y);
    const id = /WINDOW=(\d+)/.exec(await app.x.text("xdotool", "getmouselocation", "--shell"))?.[1];
    const info = id ? await app.x.text("xwininfo", "-id", id).catch(() => "") : "";
    const number = (key: string) => Number(new RegExp(`${key}:\\s+(-?\\d+)`).exec(info)?.[1] ?? NaN);
    return number("Absolute upper-left X") === own.x && number("Absolute upper-left Y") === own.y &&
      number("Width") === own.width && number("Height") === own.height;
  };
  for (const block of ["start", "end"]) {
    const marked = await until(label, `
      const [selector, text, block] = arguments;
      const e = Array.from(document.querySelectorAll(selector)).find((n) => text === null || n.textContent.includes(text));
      if (!e) return null;
      document.querySelectorAll("[data-pv-target]").forEach((n) => n.removeAttribute("data-pv-target"));
      e.setAttribute("data-pv-target", "");
      if (block !== "start" || e.getBoundingClientRect().bottom > window.innerHeight) e.scrollIntoView({ block, behavior: "instant" });
      window.__pvTargetTop = undefined;
      return true;`, `${selector} with ${text} in ${label}`, 30000, [selector, text ?? null, block]);
    expect(marked).toBe(true);
    // Once the list has stopped moving, the element is where a click reaches it.
    const box = (await until(label, `
      const r = document.querySelector("[data-pv-target]").getBoundingClientRect();
      const still = window.__pvTargetTop === r.top;
      window.__pvTargetTop = r.top;
      return still && r.bottom <= window.innerHeight && r.top >= 0 ? { x: r.x, y: r.y, width: r.width, height: r.height } : null;`,
      `${selector} in view in ${label}`)) as { x: number; y: number; width: number; height: number };
    const point = { x: Math.round(own.x + box.x + box.width / 2), y: Math.round(own.y + box.y + box.height / 2) };
    if (await reaches(point)) return app.pointer.click(point.x, point.y);
  }
  throw new Error(`${selector} in ${label} stays under a window kept above it`);
}

const centred = (w: { x: number; y: number; width: number; height: number }) =>
  w.width === 520 && w.height === 720 && w.x === (1920 - 520) / 2 && w.y === (1080 - 720) / 2;

async function close_settings(): Promise<void> {
  await app.click_on("settings", 'button[aria-label="close"]');
  await app.until_labels((labels) => !labels.includes("settings"), "the settings window closed");
}

describe("the settings window", () => {
  it("opens from the toolbar at 520 x 720, centred; the usage switch saves; a language reaches the main window; the model rows offer their downloads", async () => {
    await app.screen_point("main", "[data-screen=main] button[data-source=display]");
    await app.click_on("main", 'button[title="Settings"]');
    await app.window("settings");
    // Titled in the interface's language (English here), and again after a switch below.
    await app.until_x("Settings", (w) => w.viewable && centred(w), "the settings window, centred, titled in English");

    const usage = 'button[role=switch][aria-label="Anonymous usage statistics"]';
    await until("settings", "return document.querySelector(arguments[0] + ':not([disabled])') ? true : null", "the usage value read", 30000, [usage]);
    const before = (await attr_of("settings", usage, "aria-checked")) === "true";
    expect(await app.invoke("settings", "get_client_events_enabled")).toEqual({ ok: before });
    await app.click_on("settings", usage);
    await wait_until(async () => (await attr_of("settings", usage, "aria-checked")) === String(!before) || null, "the switch flipped", 30000, 100);
    expect(await app.invoke("settings", "get_client_events_enabled")).toEqual({ ok: !before });
    await app.click_on("settings", `${usage}:not([disabled])`);
    await wait_until(async () => (await attr_of("settings", usage, "aria-checked")) === String(before) || null, "the switch back", 30000, 100);
    expect(await app.invoke("settings", "get_client_events_enabled")).toEqual({ ok: before });

    // 日本語 reaches the main window without a reload: its language and its toolbar's texts.
    await query("main", "window.__pvSamePage = true; return null;");
    await click("settings", "[role=radio]", "日本語");
    await wait_until(async () => (await query("main", "return document.documentElement.lang")) === "ja" || null, "the main window in Japanese", 30000, 100);
    await until("main", "return document.querySelector('button[title=\"設定\"]') ? true : null", "the toolbar's texts in Japanese");
    expect(await query("main", "return window.__pvSamePage === true")).toBe(true);
    await app.until_x("\u8A2D\u5B9A", (w) => w.viewable, "the settings window titled in Japanese");
    await click("settings", "[role=radio]", "English");
    await app.until_x("Settings", (w) => w.viewable, "the settings window titled in English again");
    await until("main", "return document.querySelector('button[title=\"Settings\"]') ? true : null", "the toolbar's texts in English again");

    const small = await wait_until(async () => text_of("settings", "[data-testid=model-row-small]"), "the small model's row");
    expect(small).toContain("Uses less memory and works well on older devices");
    expect(small).toMatch(/Download \d+ MB/);
    expect(await text_of("settings", "[data-testid=models-badge]")).toBe("Required for transcription");
    expect(await query("settings", "return document.querySelectorAll('[data-testid^=model-row-]').length")).toBeGreaterThanOrEqual(2);
  });

  it("the update row says each state of a check: checking, the latest version, a server that fails", async () => {
    const status = () => text_of("settings", "[data-testid=update-status]");
    const update_button = () => query("settings", "return document.querySelector('[data-testid=update-status]').previousElementSibling.textContent");
    expect(await status()).toBe("Updates are checked automatically at launch.");
    const asked = served.filter((url) => url.endsWith("/latest.json")).length;
    // The server holds its answer until the row has said that it is checking.
    manifest_answer = "slow";
    await click("settings", "button", "Check and install update");
    await wait_until(async () => (await status()) === "Checking for updates…" || null, "the row checking", 30000, 50);
    expect(await update_button()).toBe("Checking");
    await wait_until(async () => manifest_held ?? null, "the manifest asked for", 30000, 50);
    manifest_held!();
    await wait_until(async () => (await status()) === "You are using the latest version." || null, "the update row's answer", 30000, 100);
    expect(served.filter((url) => url.endsWith("/latest.json")).length).toBeGreaterThan(asked);

    manifest_answer = "fail";
    await click("settings", "button", "Check and install update");
    await wait_until(async () => (await status()) === "Could not check for updates. Try again later." || null, "the row's failure", 30000, 100);
    expect(await update_button()).toBe("Check and install update");
    manifest_answer = "now";
  });

  it("auto zoom switched off is stored with the other preferences", async () => {
    const zoom = 'button[role=switch][aria-label="Auto zoom"]';
    expect(await attr_of("settings", zoom, "aria-checked")).toBe("true");
    await click("settings", zoom);
    await wait_until(async () => (await attr_of("settings", zoom, "aria-checked")) === "false" || null, "auto zoom off", 30000, 100);
    expect(JSON.parse((await query("main", "return localStorage.getItem('vs_settings')")) as string))
      .toEqual({ showCursor: false, hideDesktopIcons: false, autoZoom: false });
  });

  it("a storage folder chosen through the folder dialog becomes the recording folder", async () => {
    const title = "Recording storage";
    await click("settings", "button", "Choose folder");
    await app.until_x(title, (w) => w.viewable, "the folder dialog");
    // The dialog opens on its Recent view, which takes no typed location: the home folder first (alt+Home),
    // then the location field (ctrl+L) with the path; Return chooses it. A Return that only took the field's
    // completion leaves the dialog open and is pressed once more.
    await app.keys.press("alt+Home");
    await app.keys.press("ctrl+l");
    await app.keys.type(storage);
    const closed = async () => (await app.x_windows(new RegExp(`^${title}$`))).length === 0 || null;
    await app.keys.press("Return");
    if (!(await wait_until(closed, "the folder dialog closed", 5000, 100).catch(() => null))) await app.keys.press("Return");
    await wait_until(closed, "the folder dialog closed", 30000, 100);
    // New recordings go into the program's own subfolder of the chosen one.
    const chosen = path.join(storage, "Pennyvale Recordings");
    await wait_until(async () => (await text_of("settings", "[data-testid=recording-directory]")) === chosen || null,
      "the chosen folder in the settings", 30000, 100);
    expect(await app.x_windows(new RegExp(`^${title}$`))).toHaveLength(0);
    expect(await app.invoke("settings", "get_recording_directory")).toEqual({ ok: chosen });
    await close_settings();
  });
});

describe("the editor's transcript", () => {
  let folder = "";
  const transcript_file = () => path.join(folder, "transcript.json");

  // A recording of a few seconds while espeak-ng speaks into the test sound server's microphone feed.
  async function record_speech(): Promise<string> {
    const speech = path.join(work, "speech.wav");
    execFileSync("espeak-ng", ["-w", speech, "Good morning. Today we record a short demonstration of the editor and its subtitles."]);
    const created = (await app.invoke("main", "create_recording_project")) as { ok: { path: string } };
    const finalized = (await app.heard("main")).filter((e) => e.event === "recording-finalized").length;
    const started = await app.invoke("main", "start_recording", {
      config: { output_dir: created.ok.path, frame_rate: 30, target: { type: "display", display_id: 1 }, mic_enabled: true, audio_enabled: false, show_cursor: true },
    });
    expect(started).toHaveProperty("ok");
    const player = spawn("paplay", ["-d", "micfeed", speech], { stdio: "ignore" });
    await new Promise((done) => player.on("exit", done));
    await sleep(500);
    // Stopped on the control bar, as a user stops: the bar closes itself (a direct stop_recording would leave
    // it above the other windows).
    await app.window("recording_control");
    await app.click_on("recording_control", 'button[aria-label="Stop recording"]:not([disabled])');
    await app.until_heard("main", "recording-finalized", finalized + 1, 120000);
    await app.wait_x(/^Recording$/, (ws) => ws.length === 0, "the control bar closed", 60000);
    await until("main", "return document.querySelector('[data-screen=editor]') ? true : null", "the editor", 60000);
    // The recording went to the folder chosen in the settings, and opened with auto zoom off.
    expect(path.dirname(created.ok.path)).toBe(path.join(storage, "Pennyvale Recordings"));
    await wait_until(async () => (await text_of("main", "[data-zoom-status]")) === "Off" || null, "auto zoom Off on the timeline", 30000, 100);
    return created.ok.path;
  }

  // A click that lands while the editor is still settling (a reopened project on a slow machine) is lost, so the
  // tab is clicked again until its panel shows.
  async function open_transcript_tab(): Promise<void> {
    await wait_until(async () => {
      if (await query("main", "return document.querySelector('[data-testid=transcript-panel]') ? true : null")) return true;
      await app.click_on("main", '[data-tab="transcript"]');
      return null;
    }, "the transcript panel", 60000, 1500);
  }

  it("Generate without a model opens the settings at the models; the model downloads from the loopback server", async () => {
    folder = await record_speech();
    await app.click_on("main", '[data-play][aria-label="Pause"]');
    await open_transcript_tab();
    expect(await text_of("main", "[data-testid=transcribe-button]")).toBe("Choose model");
    await app.click_on("main", "[data-testid=transcribe-button]");
    await app.window("settings");
    expect(await query("settings", "return location.search")).toBe("?mode=settings&section=transcription");
    await app.until_x(settings_title, (w) => w.viewable && centred(w), "the settings window, centred");
    // Scrolled so that the models are at the top of the list, or the list as far down as it goes.
    const at_models = `
      const m = document.querySelector("[data-testid=transcription-models]");
      const list = m && m.parentElement;
      if (!m || !list || list.scrollHeight <= list.clientHeight) return null;
      const offset = m.getBoundingClientRect().top - list.getBoundingClientRect().top;
      return Math.abs(offset) <= 1 || list.scrollTop + list.clientHeight >= list.scrollHeight - 1 ? true : null;`;
    await until("settings", at_models, "the models scrolled into place");
    // Asked again while open: the list goes back to the models without a reload.
    await query("settings", "window.__pvSamePage = true; document.querySelector('[data-testid=transcription-models]').parentElement.scrollTo({ top: 0 }); return null;");
    await app.click_on("main", "[data-testid=transcribe-button]");
    await until("settings", at_models, "the models scrolled into place again");
    expect(await query("settings", "return window.__pvSamePage === true")).toBe(true);

    await click("settings", "[data-testid=model-row-small] button", "Download");
    // The row shows progress 0 at once, then the server's figures with the total.
    await wait_until(async () => /^\d+% · \d+(\.\d)? [KM]B \/ \d+\.\d MB/.test((await text_of("settings", "[data-testid=model-progress-small]")) ?? "") || null,
      "the download's progress line with its total", 30000, 50);
    await wait_until(async () => ((await text_of("settings", "[data-testid=model-row-small]")) ?? "").includes("Downloaded") || null,
      "the model downloaded", 60000, 200);
    expect(served).toContain("/ggml-small.bin");
    expect(statSync(path.join(app.data_dir, "com.orrindell.pennyvale", "transcription", "models", "ggml-small.bin")).size).toBe(model.length);
    if ((await attr_of("settings", "[data-testid=model-row-small]", "aria-checked")) !== "true") {
      await app.click_on("settings", "[data-testid=model-row-small]");
    }
    await wait_until(async () => (await text_of("settings", "[data-testid=models-badge]")) === "Ready" || null, "the models ready", 30000, 100);
    await close_settings();
  }, 300000);

  it("Generate transcribes with its progress and lists the segments; an edit is saved, shown and kept", async () => {
    // The editor heard of the new model without a reload.
    await wait_until(async () => (await text_of("main", "[data-testid=transcript-model]")) === "Whisper Small" || null, "the model in the editor", 30000, 200);
    expect(await text_of("main", "[data-testid=transcribe-button]")).toBe("Generate transcript");
    await app.click_on("main", "[data-testid=transcribe-button]");
    await wait_until(async () => /^Transcribing locally… \d+%$/.test((await text_of("main", "[data-testid=transcribe-button]")) ?? "") || null,
      "the progress on the button", 30000, 50);
    const outcome = await wait_until(async () => {
      const failure = await text_of("main", "[data-testid=transcript-error]");
      const count = /(\d+) timestamped segments/.exec((await text_of("main", "[data-testid=transcript-panel]")) ?? "")?.[1];
      return failure ? { failure } : count ? { count } : null;
    }, "the segments listed", 240000, 200);
    expect(outcome).not.toHaveProperty("failure");
    const count = (outcome as { count: string }).count;
    expect(Number(count)).toBeGreaterThan(0);
    expect(existsSync(transcript_file())).toBe(true);
    const first = JSON.parse(readFileSync(transcript_file(), "utf8")).segments[0] as { id: string; text: string };

    // A correction typed with the real keyboard at the end of the first segment.
    const area = "[data-testid=transcript-panel] textarea";
    await app.click_on("main", area);
    await app.keys.press("ctrl+End");
    await app.keys.type(" ok");
    const typed = Date.now();
    const edited = `${first.text} ok`;
    await wait_until(async () => {
      const saved = JSON.parse(readFileSync(transcript_file(), "utf8")) as { segments: { id: string; text: string }[] };
      return saved.segments.find((s) => s.id === first.id)?.text === edited || null;
    }, "the edit in transcript.json", 10000, 50);
    console.log(`transcript edit saved ${Date.now() - typed} ms after the last key`);
    // The text area's focus put the playhead on that segment: the preview shows the edited text in the style.
    await wait_until(async () => (await text_of("main", "[data-subtitle]"))?.trim() === edited.trim() || null, "the edited subtitle in the preview", 30000, 100);
    expect(await query("main", "const s = document.querySelector('[data-subtitle]'); return s.style.display !== 'none' && getComputedStyle(s).color")).toBe("rgb(255, 255, 255)");

    // Closed and opened again from the library: the correction is still there.
    await app.click_on("main", '[aria-label="Close project"]');
    await until("main", "return document.querySelector('[data-screen=main]') ? true : null", "the toolbar", 60000);
    await app.click_on("main", 'button[title="Projects"]');
    await until("main", `return document.querySelector('[data-project="${folder}"] [data-action="open"]') ? true : null`, "the project's card", 60000);
    await app.click_on("main", `[data-project="${folder}"] [data-action="open"]`);
    await until("main", "return document.querySelector('[data-screen=editor]') ? true : null", "the editor again", 60000);
    await open_transcript_tab();
    await wait_until(async () => (await query("main", "const a = document.querySelector(arguments[0]); return a ? a.value : null", [area])) === edited || null,
      "the correction after reopening", 30000, 100);
  }, 400000);
});

describe("the model's deletion", () => {
  it("Delete asks first: dismissed, the model stays; accepted, it is gone and the row offers the download", async () => {
    const model_file = path.join(app.data_dir, "com.orrindell.pennyvale", "transcription", "models", "ggml-small.bin");
    await app.click_on("main", '[aria-label="Close project"]');
    await until("main", "return document.querySelector('[data-screen=main]') ? true : null", "the toolbar", 60000);
    await app.click_on("main", 'button[title="Settings"]');
    await app.window("settings");
    const remove = "[data-testid=model-row-small] button";
    for (const accept of [false, true]) {
      await wait_until(async () => (await text_of("settings", remove)) === "Delete" || null, "the model's Delete button", 30000, 100);
      await click("settings", remove);
      expect(await app.until_prompt("settings")).toBe("Delete this model from this device?");
      await app.answer_prompt("settings", accept);
      if (!accept) {
        // Nothing is asked of the back end after a No: the row and the file stay as they were.
        await sleep(500);
        expect(await text_of("settings", remove)).toBe("Delete");
        expect(existsSync(model_file)).toBe(true);
      }
    }
    await wait_until(async () => /^Download/.test((await text_of("settings", remove)) ?? "") || null, "the row offering the download again", 30000, 100);
    expect(existsSync(model_file)).toBe(false);
    expect(await text_of("settings", "[data-testid=models-badge]")).toBe("Required for transcription");
  }, 120000);
});

describe("a language after a restart", () => {
  it("日本語 chosen in the settings is still the language when the program starts again", async () => {
    await click("settings", "[role=radio]", "日本語");
    await wait_until(async () => (await query("main", "return document.documentElement.lang")) === "ja" || null, "the main window in Japanese", 30000, 100);
    await app.stop();
    app = await start_program({ home, env: program_env });
    await until("main", "return document.documentElement.lang === 'ja' ? true : null", "Japanese after the restart");
    await until("main", "return document.querySelector('button[title=\"設定\"]') ? true : null", "the toolbar's texts in Japanese");
  }, 120000);
});
