// One road of a user through the real program: its checks of what came out, the pictures that show them, and a
// short report. A check that fails does not end the road by itself (the next ones still look); a step that the
// rest needs is a gate, whose failure ends it. At the end the report is written and the scenario fails on every
// failed check that is not a known fault, and on every known fault that no longer fails.
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { repo_root } from "../ui/harness/bridge_source";
import type { Picture } from "../ui/harness/pictures";
import { KNOWN_FAULTS } from "./known_faults";

export const road_root = process.env.PV_ROAD_OUT ?? path.join(repo_root, "build/road");

interface Check {
  id: string;
  ok: boolean;
  what: string;  // what was checked, with its figures
  image?: string;  // the picture that shows it
}

// A gate that failed: the road cannot go on.
class RoadBlocked extends Error {}

export class Road {
  readonly folder: string;
  private checks: Check[] = [];
  private notes: string[] = [];

  constructor(readonly scenario: string, readonly title: string) {
    this.folder = path.join(road_root, scenario);
    rmSync(this.folder, { recursive: true, force: true });
    mkdirSync(this.folder, { recursive: true });
  }

  // A file of the scenario's output folder.
  file(name: string): string {
    return path.join(this.folder, name);
  }

  save_png(name: string, png: Buffer): string {
    const file = this.file(name);
    writeFileSync(file, png);
    return file;
  }

  save_picture(name: string, p: Picture): string {
    const file = this.file(name);
    execFileSync("convert", ["-size", `${p.width}x${p.height}`, "-depth", "8", "rgb:-", file], { input: p.pixels });
    return file;
  }

  note(line: string): void {
    this.notes.push(line);
  }

  // `what` says what a user would see when `ok` is false, with the figures either way.
  check(id: string, ok: boolean, what: string, image?: string): boolean {
    this.checks.push({ id, ok, what, image });
    return ok;
  }

  // A check the rest of the road stands on.
  gate(id: string, ok: boolean, what: string, image?: string): void {
    if (!this.check(id, ok, what, image)) throw new RoadBlocked(`${id}: ${what}`);
  }

  // Runs a step; an exception is a failed gate of that id (the message says what the user was left with).
  async step<T>(id: string, what: string, run: () => Promise<T>, image?: () => Promise<string | undefined>): Promise<T> {
    try {
      return await run();
    } catch (error) {
      if (error instanceof RoadBlocked) throw error;
      const shown = image ? await image().catch(() => undefined) : undefined;
      this.gate(id, false, `${what}: ${(error as Error).message}`, shown);
      throw error;  // not reached
    }
  }

  // Writes the report and returns what fails the scenario (empty when it passes).
  finish(error: unknown): string[] {
    const problems: string[] = [];
    if (error && !(error instanceof RoadBlocked)) problems.push(`the road broke off: ${(error as Error).stack ?? String(error)}`);
    const lines = [`# ${this.title}`, "", `Output: ${this.folder}`, "", "| check | result | what | picture |", "| --- | --- | --- | --- |"];
    for (const c of this.checks) {
      const known = KNOWN_FAULTS[`${this.scenario}/${c.id}`];
      const result = !c.ok ? (known ? "FAIL (known fault)" : "FAIL")
        : !known ? "pass" : known.intermittent ? "pass (a known fault that shows on some runs)" : "PASS (listed as a known fault: remove it)";
      lines.push(`| ${c.id} | ${result} | ${c.what.replace(/\|/g, "/").replace(/\n/g, " ")} | ${c.image ? path.relative(this.folder, c.image) : ""} |`);
      if (!c.ok && !known) problems.push(`${c.id}: ${c.what}${c.image ? ` (see ${c.image})` : ""}`);
      if (c.ok && known && !known.intermittent) problems.push(`${this.scenario}/${c.id} passes but is listed in tests/road/known_faults.ts: remove it`);
    }
    if (error instanceof RoadBlocked) lines.push("", `The road stopped at: ${error.message}`);
    else if (error) lines.push("", `The road broke off: ${(error as Error).message}`);
    if (this.notes.length) lines.push("", "## Notes", "", ...this.notes.map((n) => `- ${n}`));
    writeFileSync(this.file("report.md"), `${lines.join("\n")}\n`);
    console.log(`road report: ${this.file("report.md")}`);
    return problems;
  }
}

// Runs a road; the vitest test fails with the list of what fails it.
export async function walk(road: Road, body: () => Promise<void>): Promise<void> {
  let failure: unknown = null;
  try {
    await body();
  } catch (error) {
    failure = error;
  }
  const problems = road.finish(failure);
  if (problems.length) throw new Error(`${road.title}:\n- ${problems.join("\n- ")}\nreport: ${road.file("report.md")}`);
}
