// Layer B: the real program under a private X server, driven by WebKitWebDriver (tests/ui/program), after
// the program is built:   npx vitest run -c vitest.program.config.ts [filter]
// Each file starts its own X server, window manager and program.
import { ui_suite } from "./vitest.ui.base";

export default ui_suite(["tests/ui/program/**/*.test.ts"], 2);
