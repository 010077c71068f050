// The program's own bridge script, read from the shell's source, so the pages under test run against the very
// object the program injects; only its transport is pointed at the test server.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import path from "node:path";

export const repo_root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");

const bridge_cpp = path.join(repo_root, "src/os/shell/bridge_script.cpp");

export function real_bridge_body(): string {
  const source = readFileSync(bridge_cpp, "utf8");
  const match = /R"JS\(([\s\S]*?)\)JS"/.exec(source);
  if (!match) throw new Error(`No bridge script found in ${bridge_cpp}`);
  return match[1];
}

// The bridge for one test window: commands go to `${origin}/__pv_ipc__/${label}/NAME`, asset files to
// `${origin}/__asset__/PATH` and media to `${origin}/__media__/PATH`.
export function stub_bridge_script(label: string, origin: string): string {
  let script = real_bridge_body();
  const replace = (what: string, with_: string) => {
    if (!script.includes(what)) throw new Error(`The bridge script no longer contains ${what}`);
    script = script.split(what).join(with_);
  };
  replace("'pv://localhost/__pv_ipc__/'", JSON.stringify(`${origin}/__pv_ipc__/${encodeURIComponent(label)}/`));
  replace("'asset://localhost'", JSON.stringify(`${origin}/__asset__`));
  replace("__LABEL__", JSON.stringify(label));
  replace("__MEDIA__", JSON.stringify(`${origin}/__media__`));
  return script;
}
