// The user's road (tests/road): long scenarios through the real program on a busy machine, each file on its own
// X server, after the program is built:   npx vitest run -c vitest.road.config.ts [filter]
import { ui_suite } from "./vitest.ui.base";

// One file at a time: the files share the test services' sound server, and one scenario's tones or voice in
// the microphone's feed would be recorded by another's take (a mic tone 1.44 dB off in the export's check).
const config = ui_suite(["tests/road/**/*.test.ts"], 1);
config.test = { ...config.test, globalSetup: ["tests/road/busy_machine.ts"] };
export default config;
