// Layer A: the built pages in Debian's chromium with a stub bridge (tests/ui/pages), after the front end is
// built:   npx vitest run -c vitest.pages.config.ts [filter]
// Each file starts its own browser; a few at once keep a two-core machine responsive.
import { ui_suite } from "./vitest.ui.base";

export default ui_suite(["tests/ui/pages/**/*.test.ts"], 3);
