// What both front-end suites outside webui/ share (tests/ui): their packages come from here, and Vite's cache
// stays in webui/node_modules.
import { defineConfig } from "vitest/config";
import path from "node:path";

const here = path.dirname(new URL(import.meta.url).pathname);

// `include`: globs from the top of the tree.
export function ui_suite(include: string[], max_workers: number) {
  return defineConfig({
    cacheDir: path.join(here, "node_modules/.vite-ui"),
    resolve: { alias: { "playwright-core": path.join(here, "node_modules/playwright-core") } },
    server: { fs: { allow: [path.join(here, "..")] } },
    test: {
      root: path.join(here, ".."),
      include,
      environment: "node",
      testTimeout: 120000,
      hookTimeout: 120000,
      maxWorkers: max_workers,
    },
  });
}
