// The installed program's scenario (package_test.sh starts it, after installing the package and making the
// account it runs as). Alone: it is one program on one X server.
import { ui_suite } from "../../webui/vitest.ui.base.ts";

export default ui_suite(["tests/package/**/*.test.ts"], 1);
