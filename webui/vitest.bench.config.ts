// The benchmarks that drive the real program (bench/*/ *.run.ts); build/bin/bench_* start them.
import { ui_suite } from "./vitest.ui.base";

export default ui_suite(["bench/**/*.run.ts"], 1);
