// The shared vectors of the export rules: every case of the five files gives its expected output here too.
// The C++ tests read the same files, so the preview and the export agree.
import { describe, expect, it } from "vitest";

import timelineText from "../../../tests/fixtures/parity/timeline.json?raw";
import cursorText from "../../../tests/fixtures/parity/cursor.json?raw";
import cameraText from "../../../tests/fixtures/parity/camera.json?raw";
import shortcutsText from "../../../tests/fixtures/parity/shortcuts.json?raw";
import motionText from "../../../tests/fixtures/parity/motion.json?raw";

import { evaluateParityCase, PARITY_FILES, parityMismatch, type ParityCase } from "./parity_cases";

const texts: Record<(typeof PARITY_FILES)[number], string> = {
  "timeline.json": timelineText,
  "cursor.json": cursorText,
  "camera.json": cameraText,
  "shortcuts.json": shortcutsText,
  "motion.json": motionText,
};

describe("shared export-rule vectors", () => {
  it("reads all five files, each with cases", () => {
    expect(Object.keys(texts).sort()).toEqual([...PARITY_FILES].sort());
    for (const file of PARITY_FILES) {
      const cases = JSON.parse(texts[file]) as ParityCase[];
      expect(Array.isArray(cases), file).toBe(true);
      expect(cases.length, file).toBeGreaterThan(0);
    }
  });

  for (const file of PARITY_FILES) {
    const cases = JSON.parse(texts[file]) as ParityCase[];
    describe(file, () => {
      for (const c of cases) {
        it(c.name, () => {
          expect(c.expect, "a case without expectations").not.toEqual({});
          expect(parityMismatch(c.expect, evaluateParityCase(c.fn, c.input))).toBe("");
        });
      }
    });
  }

  it("compares with one tolerance, relative above 1", () => {
    expect(parityMismatch(0.5, 0.5000009)).toBe("");
    expect(parityMismatch(0.5, 0.500002)).not.toBe("");
    expect(parityMismatch(1000, 1000.0009)).toBe("");
    expect(parityMismatch(1000, 1000.002)).not.toBe("");
    expect(parityMismatch(null, 0)).not.toBe("");
    expect(parityMismatch({ a: 1 }, { a: 1, b: 2 })).toBe("");
    expect(parityMismatch([1, 2], [1])).not.toBe("");
  });

  it("refuses an unknown rule", () => {
    expect(() => evaluateParityCase("no_such_rule", {})).toThrow('unknown rule "no_such_rule"');
  });
});
