import { describe, expect, it } from "vitest";
import { storageWatch } from "./storage_watch";

// Runs the checks in order and returns what the watch did, in order.
async function run(checks: (boolean | "resume")[], pausedAtStart = false): Promise<string[]> {
  const done: string[] = [];
  let paused = pausedAtStart;
  const watch = storageWatch(
    {
      isPaused: () => paused,
      pause: async () => {
        paused = true;
        done.push("pause");
      },
      alert: (message) => done.push(`alert: ${message}`),
    },
    () => "low",
  );
  for (const check of checks) {
    if (check === "resume") paused = false;
    else await watch.checked(check);
  }
  return done;
}

describe("storage watch", () => {
  it.each([
    ["three insufficient checks: one pause, then the alert", [false, false, false], false, ["pause", "alert: low"]],
    ["recovery then a new shortage: a second episode", [false, true, "resume", false], false, ["pause", "alert: low", "pause", "alert: low"]],
    ["resumed during a shortage: no second pause", [false, "resume", false], false, ["pause", "alert: low"]],
    ["a shortage while paused: the alert, no pause", [false], true, ["alert: low"]],
    ["enough space throughout: nothing", [true, true], false, []],
  ] as [string, (boolean | "resume")[], boolean, string[]][])("%s", async (_, checks, paused, expected) => {
    expect(await run(checks, paused)).toEqual(expected);
  });
});
