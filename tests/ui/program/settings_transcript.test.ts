// The settings window and the editor's transcript in the real program, as a new user meets them: the
// settings from the toolbar with the usage switch, a language and the update row against a loopback manifest
// server; then a spoken recording, Generate without a model (the settings open at the models), the model
// downloaded from a loopback server, Generate again, a corrected segment that is saved to transcript.json,
// shown by the preview and still there after reopening; last a language that is still chosen after the
// program starts again.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync, spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { createServer, type Server } from "node:http";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { repo_root } from "../harness/bridge_source";
import { start_program, wait_until, type Program } from "../harness/program";

let app: Program;
let server: Server;
let work: string;
let home: string;      // the program's home, kept across its restart
let model: Buffer;
let program_env: Record<string, string>;
const served: string[] = [];
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

// The version this build reports, from the project's own definition.
const installed_version = /project\(pennyvale VERSION ([0-9.]+)/.exec(readFileSync(path.join(repo_root, "CMakeLists.txt"), "utf8"))![1];

// One loopback server for the model and the release manifest. The model goes in slices with a pause between
// them, so that the download shows its progress; the manifest names the version already installed.
function serve(): Promise<string> {
  server = createServer((req, res) => {
    served.push(req.url ?? "");
    if (req.url === "/releases/linux/latest.json") {
      const { port } = server.address() as { port: number };
      const manifest = { version: installed_version, platforms: { "linux-x86_64": { url: `http://127.0.0.1:${port}/package`, signature: "" } } };
      return void res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(manifest));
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
  mkdirSync(home);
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
  if (work) rmSync(work, { recursive: true, force: true });
});

const query = (label: string, body: string, args: unknown[] = []) => app.script(label, body, args);
const text_of = (label: string, selector: string) =>
  query(label, "const e = document.querySelector(arguments[0]); return e ? e.textContent : null", [selector]) as Promise<string | null>;
const attr_of = (label: string, selector: string, name: string) =>
  query(label, "const e = document.querySelector(arguments[0]); return e ? e.getAttribute(arguments[1]) : null", [selector, name]) as Promise<string | null>;

async function until(label: string, body: string, what: string, timeout_ms = 30000, args: unknown[] = []): Promise<unknown> {
  return wait_until(async () => (await query(label, body, args).catch(() => null)) || null, what, timeout_ms, 100);
}

// A real click on the first element of the selector whose text contains `text`.
async function click(label: string, selector: string, text?: string): Promise<void> {
  if (text === undefined) return app.click_on(label, selector);
  const marked = await until(label, `
    const [selector, text] = arguments;
    const e = Array.from(document.querySelectorAll(selector)).find((n) => n.textContent.includes(text));
    if (!e) return null;
    document.querySelectorAll("[data-pv-target]").forEach((n) => n.removeAttribute("data-pv-target"));
    e.setAttribute("data-pv-target", "");
    return true;`, `${selector} with ${text} in ${label}`, 30000, [selector, text]);
  expect(marked).toBe(true);
  return app.click_on(label, "[data-pv-target]");
}

const settings_title = "\u8BBE\u7F6E";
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
    await app.until_x(settings_title, (w) => w.viewable && centred(w), "the settings window, centred");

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
    await click("settings", "[role=radio]", "English");
    await until("main", "return document.querySelector('button[title=\"Settings\"]') ? true : null", "the toolbar's texts in English again");

    const small = await wait_until(async () => text_of("settings", "[data-testid=model-row-small]"), "the small model's row");
    expect(small).toContain("Uses less memory and works well on older devices");
    expect(small).toMatch(/Download \d+ MB/);
    expect(await text_of("settings", "[data-testid=models-badge]")).toBe("Required for transcription");
    expect(await query("settings", "return document.querySelectorAll('[data-testid^=model-row-]').length")).toBeGreaterThanOrEqual(2);
  });

  it("the update row asks the manifest server and finds this version the latest", async () => {
    const asked = served.filter((url) => url.endsWith("/latest.json")).length;
    await click("settings", "button", "Check and install update");
    await wait_until(async () => (await text_of("settings", "[data-testid=update-status]")) === "You are using the latest version." || null,
      "the update row's answer", 30000, 100);
    expect(served.filter((url) => url.endsWith("/latest.json")).length).toBeGreaterThan(asked);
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
    await app.script("main", "window.__PENNYVALE__.invoke('stop_recording'); return null;");
    await app.until_heard("main", "recording-finalized", finalized + 1, 120000);
    await until("main", "return document.querySelector('[data-screen=editor]') ? true : null", "the editor", 60000);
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

describe("a language after a restart", () => {
  it("日本語 chosen in the settings is still the language when the program starts again", async () => {
    await app.click_on("main", '[aria-label="Close project"]');
    await until("main", "return document.querySelector('[data-screen=main]') ? true : null", "the toolbar", 60000);
    await app.click_on("main", 'button[title="Settings"]');
    await app.window("settings");
    await click("settings", "[role=radio]", "日本語");
    await wait_until(async () => (await query("main", "return document.documentElement.lang")) === "ja" || null, "the main window in Japanese", 30000, 100);
    await app.stop();
    app = await start_program({ home, env: program_env });
    await until("main", "return document.documentElement.lang === 'ja' ? true : null", "Japanese after the restart");
    await until("main", "return document.querySelector('button[title=\"設定\"]') ? true : null", "the toolbar's texts in Japanese");
  }, 120000);
});
