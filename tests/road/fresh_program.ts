// A test file's own program, started from a fresh home (with its own X server) before its scenarios and
// stopped by its PID after them. `started` gets it first (to keep it, and to set the screen up).
import { afterAll, beforeAll } from "vitest";
import { start_program, type Program } from "../ui/harness/program";

export function fresh_program(started: (app: Program) => void | Promise<void>): void {
  let app: Program | null = null;
  beforeAll(async () => {
    app = await start_program();
    await started(app);
  }, 120000);
  afterAll(async () => {
    await app?.stop();
  });
}
