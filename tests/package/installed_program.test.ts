// The installed program as a new user meets it: started from the menu entry's command by an ordinary account
// whose fresh home has no Desktop and no Videos, with its own sound server; it records 3 s of the display,
// exports to the folder it offers (the videos folder, made then), and ends on SIGTERM. package_test.sh sets
// the account up and checks afterwards what was written where.
//   PV_PROGRAM        the installed program
//   PV_PACKAGE_UID, PV_PACKAGE_GID, PV_PACKAGE_HOME   the account and its home
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { start_program, wait_until, type Program } from "../ui/harness/program";
import { SCENARIO_TIMEOUT_MS, recording_steps } from "../ui/harness/recording_steps";
import { export_outcome, open_export_dialog, start_export } from "../road/export_steps";

const home = process.env.PV_PACKAGE_HOME ?? "";
const user = { uid: Number(process.env.PV_PACKAGE_UID), gid: Number(process.env.PV_PACKAGE_GID) };
const videos = path.join(home, "Videos");
const APP_ID = "com.orrindell.pennyvale";
const UPDATER_LINE = /INFO .*No update endpoint in this build: updates come from the system's package manager/;
// Long enough that a take too short or cut off shows in its length.
const TAKE_MS = 3000;

let app: Program;
beforeAll(async () => {
  expect(home, "PV_PACKAGE_HOME").not.toBe("");
  expect(existsSync(path.join(home, "Desktop")) || existsSync(videos), "a fresh home").toBe(false);
  app = await start_program({ home, user, env: { USER: path.basename(home), LOGNAME: path.basename(home) } });
});
afterAll(async () => {
  await app?.stop();
});

const { project_folders, probe, toolbar_ready, pick_source, recording_started, stop_from_bar, finalized_lines } = recording_steps(() => app);
const system_has_autovideoflip = () => spawnSync("gst-inspect-1.0", ["--exists", "autovideoflip"]).status === 0;
const web_process_ids = () => spawnSync("pgrep", ["-u", String(user.uid), "^WebKitWebProc"], { encoding: "utf8" }).stdout.split("\n").filter(Boolean);

describe("the installed program, as an ordinary user", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  it("starts without an error line, records 3 s, exports into the videos folder it makes, and ends on SIGTERM", async () => {
    await toolbar_ready();
    await app.until_log(/INFO .*Starting Pennyvale/);
    await app.until_log(/Explicitly called window\.show\(\)/);
    // No update endpoint in a package: the front end's check at start gets one line saying where updates come
    // from (counted at the end: one in the whole run), and nothing is fetched.
    await app.until_log(UPDATER_LINE);
    const start = app.log();
    expect(start.split("\n").filter((line) => / ERROR /.test(line)), "ERROR lines at start").toEqual([]);
    // The menu entry's StartupWMClass and icon name are the windows' class.
    const main = await app.x_window("Pennyvale");
    expect(await app.x.text("xprop", "-id", main.id, "WM_CLASS")).toBe(`WM_CLASS(STRING) = "${APP_ID}", "${APP_ID}"\n`);
    expect(readFileSync("/usr/share/applications/com.orrindell.pennyvale.desktop", "utf8")).toContain(`\nStartupWMClass=${APP_ID}\n`);
    // The webview's video recorder needs the element the package carries where the system's GStreamer lacks
    // it (before 1.24): the web processes get its installed folder, not one of a build tree.
    if (!system_has_autovideoflip()) {
      const plugin_paths = web_process_ids().map((pid) => /(?:^|\0)GST_PLUGIN_PATH=([^\0]*)/.exec(readFileSync(`/proc/${pid}/environ`, "latin1"))?.[1]);
      expect(plugin_paths.length, "web processes of the account").toBeGreaterThan(0);
      for (const found of plugin_paths) expect(found?.split(":")).toContain("/usr/lib/pennyvale/gstreamer-plugins");
    }

    const before = project_folders();
    await pick_source("display");
    await app.click_on("overlay_monitor_0", "[data-action=start-recording]");
    const folder = await recording_started(before);
    const started = Date.now();
    await new Promise((done) => setTimeout(done, TAKE_MS));
    await stop_from_bar(folder, finalized_lines());
    const held_ms = Date.now() - started;
    const take = probe(path.join(folder, "raw.mp4"));
    expect(take.duration, JSON.stringify(take)).toBeGreaterThan(TAKE_MS / 1000 - 0.5);
    expect(take.duration, JSON.stringify(take)).toBeLessThan(held_ms / 1000 + 1);

    expect(existsSync(videos)).toBe(false);
    expect(await open_export_dialog(app), "the folder offered").toBe(videos);
    await start_export(app);
    const outcome = await export_outcome(app);
    expect(outcome.failed, "the export's failure").toBeUndefined();
    const files = readdirSync(videos).filter((f) => f.endsWith(".mp4"));
    expect(files).toHaveLength(1);
    expect(outcome.ok).toContain(files[0]);
    const exported = path.join(videos, files[0]!);
    const codec = execFileSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name", "-of", "csv=p=0", exported],
      { encoding: "utf8" }).trim();
    expect(codec).toBe("h264");
    expect(probe(exported).duration).toBeGreaterThan(take.duration - 0.5);

    const pid = app.program_pid!;
    expect(pid).toBeGreaterThan(0);
    process.kill(pid, "SIGTERM");
    await wait_until(async () => !app.alive(), "the program to end on SIGTERM", 30000, 100);
    await app.until_log(/Signal 15 received; ending the program/);
    expect(app.log().match(new RegExp(UPDATER_LINE, "g")), "the updater's line").toHaveLength(1);
  });
});
