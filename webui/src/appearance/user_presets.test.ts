import { describe, expect, it } from "vitest";
import { newExportState } from "../editor/export_state";
import { appearanceOf, applyAppearancePreset, deletePreset, parsePresets, PRESETS_STORAGE_KEY, readPresets, savePreset } from "./user_presets";

function memoryStorage(initial?: string, quota = Infinity) {
  const items = new Map<string, string>(initial === undefined ? [] : [[PRESETS_STORAGE_KEY, initial]]);
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => {
      if (value.length > quota) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      items.set(key, value);
    },
  };
}

const entry = (aspectRatio: string, id = "a") => ({ id, name: `Preset ${id}`, appearance: { ...appearanceOf(newExportState(5)), aspectRatio } });

describe("stored appearance presets", () => {
  it("reads a missing list as empty", () => {
    expect(readPresets(memoryStorage())).toEqual([]);
  });

  it.each([
    ["one entry with the aspect ratio 3:2", JSON.stringify([entry("16:9", "a"), entry("3:2", "b")])],
    ["an entry without a name", JSON.stringify([{ id: "a", appearance: { aspectRatio: "1:1" } }])],
    ["an object in place of the list", JSON.stringify({ id: "a" })],
    ["text that is not JSON", "[{"],
  ])("rejects the whole list for %s", (_, text) => {
    expect(() => parsePresets(text)).toThrow("Invalid preset data");
  });

  it("lays each appearance over a new document's defaults, clamping subtitle values", () => {
    const [preset] = parsePresets(JSON.stringify([{ id: "a", name: "Tall", appearance: { aspectRatio: "9:16", layout: { padding: 0.2 }, subtitles: { fontSize: 500 } } }]));
    expect(preset!.appearance.layout).toEqual({ ...newExportState(0).layout, padding: 0.2 });
    expect(preset!.appearance.subtitles.fontSize).toBe(80);
    expect(preset!.appearance.cursor).toEqual(newExportState(0).cursor);
  });

  it("saves under the trimmed name, applies and deletes", () => {
    const storage = memoryStorage();
    const doc = { ...newExportState(5), layout: { ...newExportState(5).layout, padding: 0.2 } };
    const [saved] = savePreset("  Wide  ", { ...doc, canvas: { ...doc.canvas, aspectRatio: "4:5" } }, storage, () => "id-1");
    expect(saved).toMatchObject({ id: "id-1", name: "Wide", appearance: { aspectRatio: "4:5", layout: { padding: 0.2 } } });
    expect(readPresets(storage)).toEqual([saved]);
    const applied = applyAppearancePreset(newExportState(5), readPresets(storage)[0]!);
    expect([applied.canvas.aspectRatio, applied.layout.padding]).toEqual(["4:5", 0.2]);
    expect(deletePreset("id-1", storage)).toEqual([]);
    expect(storage.items.get(PRESETS_STORAGE_KEY)).toBe("[]");
  });

  it.each([
    ["a blank name", "   "],
    ["a 61-character name", "x".repeat(61)],
  ])("refuses %s", (_, name) => {
    const storage = memoryStorage();
    expect(() => savePreset(name, newExportState(5), storage)).toThrow("Use a name with 1–60 characters");
    expect(storage.items.size).toBe(0);
  });

  it("leaves the stored list as it was when the quota is full", () => {
    const before = JSON.stringify([entry("16:9")]);
    const storage = memoryStorage(before, before.length + 10);
    expect(() => savePreset("Second", newExportState(5), storage)).toThrow(/quota/);
    expect(storage.items.get(PRESETS_STORAGE_KEY)).toBe(before);
  });
});
