// Picking the microphone on the toolbar, as a user meets it: a headset plugged in (a null sink with a
// microphone that hears it, made here on the test sound server) shows up in the toolbar's list by its name;
// picked there with the pointer and the keys, the toolbar names it and its level bar rises with a tone played
// into the headset; a take then holds the headset's tone and not the default microphone's; and the pick holds
// after the program restarts.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { start_program, wait_until, type Program } from "../harness/program";
import { SCENARIO_TIMEOUT_MS, recording_steps } from "../harness/recording_steps";
import { stop_child } from "../harness/x_server";
import { audio_of, loudest_tone } from "../harness/pictures";
import { shortDeviceName } from "../../../webui/src/screens/toolbar/devices";

// Pitches no other scenario plays: the headset's, and the default microphone's feed. Both at -18 dBFS, which
// the meter shows at 70 %.
const HEADSET_HZ = 1650;
const DEFAULT_MIC_HZ = 2150;
const TAKE_S = 5;

const prefix = `pv_ui_headset_${process.pid}`;
const sink = `${prefix}_sink`;
const source = `${prefix}_mic`;
const description = "Studio Headset Microphone";
const modules: string[] = [];
const home = mkdtempSync(path.join(tmpdir(), "pv-audio-sources-"));
let app: Program;

const load = (...args: string[]) => modules.push(execFileSync("pactl", ["load-module", ...args], { encoding: "utf8" }).trim());
const picker = `select[data-source-picker=microphone]`;
const page = (body: string) => app.script("main", body) as Promise<unknown>;

beforeAll(async () => {
  load("module-null-sink", `sink_name=${sink}`, `sink_properties='device.description="Studio Headset"'`);
  load("module-remap-source", `source_name=${source}`, `master=${sink}.monitor`, `source_properties='device.description="${description}"'`);
  app = await start_program({ home });
}, 120000);
afterAll(async () => {
  await app?.stop();
  for (const module of modules.reverse()) execFileSync("pactl", ["unload-module", module]);
  rmSync(home, { recursive: true, force: true });
});

const steps = recording_steps(() => app);
const play = (hz: number, sink_name: string) => steps.play_tone(hz, 120, sink_name);

describe("the microphone picked on the toolbar", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  it("lists the plugged-in headset by its name, and picking it with the pointer and the keys names it on the toolbar", async () => {
    await steps.microphone_on();
    // The list is asked again while the toolbar shows: the headset plugged in after the start appears.
    const listed = await wait_until(async () => {
      const values = (await page(`return [...document.querySelector("${picker}")?.options ?? []].map((o) => [o.value, o.textContent])`)) as [string, string][];
      return values.some(([value]) => value === source) ? values : null;
    }, "the headset in the microphone list", 30000, 200);
    expect(listed[0][0]).toBe("mic");  // the sound server's default first
    expect(listed.find(([value]) => value === source)![1]).toBe(description);

    // The native list opens over the toolbar; the keys move from the chosen entry to the headset.
    const from = (await page(`return document.querySelector("${picker}").selectedIndex`)) as number;
    const to = listed.findIndex(([value]) => value === source);
    await app.click_on("main", picker);
    await wait_until(async () => ((await app.x.text("xdotool", "search", "--onlyvisible", "--pid", String(app.program_pid), "--class", ".").catch(() => ""))
      .split("\n").filter(Boolean).length > 1) || null, "the list open", 10000, 100);
    for (let i = from; i < to; i += 1) await app.keys.press("Down");
    await app.keys.press("Return");

    const mic_button = `button[data-toggle=microphone]`;
    await wait_until(async () => (await page(`return document.querySelector("${mic_button}").title`)) === description || null, "the toolbar naming the headset", 30000, 200);
    expect(await page(`return document.querySelector("${mic_button}").textContent`)).toBe(shortDeviceName(description));
    const answer = (await app.invoke("main", "list_audio_sources")) as { ok?: { microphones: { name: string; chosen: boolean }[] } };
    expect(answer.ok!.microphones.filter((m) => m.chosen).map((m) => m.name)).toEqual([source]);
    expect(JSON.parse(readFileSync(path.join(app.data_dir, "com.orrindell.pennyvale", "audio-sources.json"), "utf8")).microphone).toBe(source);
  });

  it("shows the headset's level: the bar rises while a tone plays into it", async () => {
    const width = async () => Number.parseFloat((await page(`return document.querySelector("[data-testid=mic-level]").style.width`)) as string);
    // The silent headset's bar falls to the floor: the bar still shows the last level of the microphone picked
    // before until the headset's meter reports (the shared test sound server's default microphone may be
    // hearing another test's tone just then).
    await wait_until(async () => (await width()) < 20 || null, "the level bar at the silent headset's floor", 10000, 100);
    const tone = play(HEADSET_HZ, sink);
    try {
      await wait_until(async () => (await width()) > 55 || null, "the level bar risen", 30000, 100);
    } finally {
      await stop_child(tone);
    }
  });

  it("records the headset: its tone is in the take, the default microphone's is not", async () => {
    const headset = play(HEADSET_HZ, sink);
    const default_mic = play(DEFAULT_MIC_HZ, "micfeed");
    let folder = "";
    try {
      folder = await steps.record_display_take(TAKE_S);
    } finally {
      await stop_child(headset);
      await stop_child(default_mic);
    }
    const sound = audio_of(path.join(folder, "raw.mp4"))!;
    expect(sound).not.toBeNull();
    const heard = loudest_tone(sound, 16000, HEADSET_HZ);
    const unheard = loudest_tone(sound, 16000, DEFAULT_MIC_HZ);
    expect(heard.amplitude, JSON.stringify(heard)).toBeGreaterThan(1000);
    expect(unheard.amplitude, JSON.stringify(unheard)).toBeLessThan(heard.amplitude / 20);
    expect(app.log()).toContain(`microphone source: ${source}`);
  });

  it("keeps the pick after the program restarts", async () => {
    // Back to the toolbar first, so the restarted program does not reopen the take in the editor.
    await steps.reset_to_toolbar();
    await app.stop();
    app = await start_program({ home });
    await steps.toolbar_ready();
    await wait_until(async () => (await page(`return document.querySelector("${picker}")?.value ?? null`)) === source || null, "the headset chosen after the restart", 30000, 200);
    expect(await page(`return document.querySelector("button[data-toggle=microphone]").title`)).toBe(description);
  });
});
