// The user's own appearance presets, kept as one JSON list in local storage. The list is read all or nothing:
// one entry that is not a preset makes the whole stored list invalid, so nothing half-read is ever saved back.
import { isPlainObject, loadEditorState, newExportState, type AspectRatio, type ExportState } from "../editor/export_state";

export const PRESETS_STORAGE_KEY = "vs_appearance_presets_v1";
export const PRESET_NAME_MAX = 60;
const ASPECT_RATIOS: readonly AspectRatio[] = ["source", "16:9", "9:16", "1:1", "4:5"];

export interface Appearance {
  background: ExportState["background"];
  layout: ExportState["layout"];
  cursor: ExportState["cursor"];
  subtitles: ExportState["subtitles"];
  aspectRatio: AspectRatio;
}

export interface AppearancePreset {
  id: string;
  name: string;
  appearance: Appearance;
}

type Storage = Pick<globalThis.Storage, "getItem" | "setItem">;

// Missing fields get the defaults of a new document and subtitle values are clamped, as when a project opens.
function normalised(stored: Record<string, unknown>): Appearance {
  const doc = loadEditorState({ exportState: stored }, newExportState(0)).exportState;
  return { background: doc.background, layout: doc.layout, cursor: doc.cursor, subtitles: doc.subtitles, aspectRatio: stored.aspectRatio as AspectRatio };
}

export function parsePresets(text: string | null): AppearancePreset[] {
  let value: unknown = [];
  try {
    if (text) value = JSON.parse(text);
  } catch {
    throw new Error("Invalid preset data");
  }
  const valid =
    Array.isArray(value) &&
    value.every(
      (entry) =>
        isPlainObject(entry) &&
        typeof entry.id === "string" &&
        typeof entry.name === "string" &&
        isPlainObject(entry.appearance) &&
        ASPECT_RATIOS.includes(entry.appearance.aspectRatio as AspectRatio),
    );
  if (!valid) throw new Error("Invalid preset data");
  return (value as { id: string; name: string; appearance: Record<string, unknown> }[]).map((entry) => ({
    id: entry.id,
    name: entry.name,
    appearance: normalised(entry.appearance),
  }));
}

export function readPresets(storage: Storage = localStorage): AppearancePreset[] {
  return parsePresets(storage.getItem(PRESETS_STORAGE_KEY));
}

function write(storage: Storage, presets: AppearancePreset[]): void {
  storage.setItem(PRESETS_STORAGE_KEY, JSON.stringify(presets));
}

export function appearanceOf(doc: ExportState): Appearance {
  return { background: doc.background, layout: doc.layout, cursor: doc.cursor, subtitles: doc.subtitles, aspectRatio: doc.canvas.aspectRatio };
}

// Appends a preset of the document (its wallpaper already inlined) to the list as stored now; a failed write
// (the storage quota) leaves the stored list as it was.
export function savePreset(name: string, doc: ExportState, storage: Storage = localStorage, newId: () => string = () => crypto.randomUUID()): AppearancePreset[] {
  const trimmed = name.trim();
  if (trimmed.length < 1 || trimmed.length > PRESET_NAME_MAX) throw new Error("Use a name with 1–60 characters");
  const presets = [...readPresets(storage), { id: newId(), name: trimmed, appearance: appearanceOf(doc) }];
  write(storage, presets);
  return presets;
}

export function deletePreset(id: string, storage: Storage = localStorage): AppearancePreset[] {
  const presets = readPresets(storage).filter((p) => p.id !== id);
  write(storage, presets);
  return presets;
}

export function applyAppearancePreset(doc: ExportState, preset: AppearancePreset): ExportState {
  const a = preset.appearance;
  return { ...doc, background: a.background, layout: a.layout, cursor: a.cursor, subtitles: a.subtitles, canvas: { ...doc.canvas, aspectRatio: a.aspectRatio } };
}
