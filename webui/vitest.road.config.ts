// The user's road (tests/road): long scenarios through the real program on a busy machine, each file on its own
// X server, after the program is built:   npx vitest run -c vitest.road.config.ts [filter]
import { ui_suite } from "./vitest.ui.base";

const config = ui_suite(["tests/road/**/*.test.ts"], 2);
config.test = { ...config.test, globalSetup: ["tests/road/busy_machine.ts"] };
export default config;
