// @vitest-environment node
// Builds the front end with its own configuration and checks how the screens are split: each screen is a chunk
// of its own that only the screens script reaches, and no screen pulls in another.
import { beforeAll, describe, expect, it } from "vitest";
import { build, type Rolldown } from "vite";

interface Chunk {
  file: string;
  isEntry: boolean;
  isDynamicEntry: boolean;
  imports: string[];
  dynamicImports: string[];
}

const root = decodeURIComponent(new URL("../..", import.meta.url).pathname);
// Built chunks by their source module (relative to the front end's root), from an in-memory build.
let manifest: Record<string, Chunk> = {};

// The screens of the page modes, which the screens script loads, and the main window's views, which the main
// screen loads.
const PAGE_SCREEN_FILES = {
  main: "src/screens/main/MainScreen.tsx",
  overlay: "src/screens/overlay/OverlayScreen.tsx",
  settings: "src/settings_window/SettingsWindow.tsx",
  camera: "src/screens/camera/CameraScreen.tsx",
  crop: "src/crop/CropWindow.tsx",
};
const VIEW_FILES = {
  library: "src/projects/ProjectsView.tsx",
  editor: "src/editor/EditorView.tsx",
};
const SCREEN_FILES = { ...PAGE_SCREEN_FILES, ...VIEW_FILES };

// Every chunk a chunk loads before it runs (its static imports, followed through), by source module.
function staticClosure(key: string, seen = new Set<string>()): Set<string> {
  for (const next of manifest[key]?.imports ?? []) {
    if (seen.has(next)) continue;
    seen.add(next);
    staticClosure(next, seen);
  }
  return seen;
}

beforeAll(async () => {
  const result = await build({ root, logLevel: "silent", build: { write: false } });
  const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
  const chunks = outputs.flatMap((o) => o.output).filter((o): o is Rolldown.OutputChunk => o.type === "chunk");
  const sourceOf = new Map(chunks.map((c) => [c.fileName, c.facadeModuleId ? c.facadeModuleId.slice(root.length).replace(/^\//, "") : c.fileName]));
  for (const chunk of chunks) {
    manifest[sourceOf.get(chunk.fileName)!] = {
      file: chunk.fileName,
      isEntry: chunk.isEntry,
      isDynamicEntry: chunk.isDynamicEntry,
      imports: chunk.imports.map((file) => sourceOf.get(file) ?? file),
      dynamicImports: chunk.dynamicImports.map((file) => sourceOf.get(file) ?? file),
    };
  }
}, 120_000);

describe("screen chunks", () => {
  it("the entry loads the screens script lazily, the screens script every page screen, the main screen its views", () => {
    const entry = Object.values(manifest).find((chunk) => chunk.isEntry)!;
    expect(entry.isEntry).toBe(true);
    expect(entry.dynamicImports).toContain("src/screens/screens.tsx");
    const router = manifest["src/screens/screens.tsx"];
    expect(router.file).toBe("assets/screens.js");
    expect(router.dynamicImports?.sort()).toEqual(Object.values(PAGE_SCREEN_FILES).sort());
    expect(manifest[PAGE_SCREEN_FILES.main].dynamicImports?.sort()).toEqual(Object.values(VIEW_FILES).sort());
  });

  // A view may take shared modules from the main screen's chunk: only the main screen loads it, so that chunk is
  // always there before it.
  it.each(Object.entries(SCREEN_FILES))("the %s screen is a chunk of its own that loads no other screen", (name, file) => {
    expect(manifest[file]?.isDynamicEntry).toBe(true);
    const loaded = staticClosure(file);
    const loader = name in VIEW_FILES ? PAGE_SCREEN_FILES.main : null;
    for (const other of Object.values(SCREEN_FILES)) {
      if (other !== file && other !== loader) expect(loaded.has(other)).toBe(false);
    }
    const entry = Object.keys(manifest).find((key) => manifest[key].isEntry)!;
    expect(staticClosure(entry).has(file)).toBe(false);
    expect(staticClosure("src/screens/screens.tsx").has(file)).toBe(false);
  });
});
