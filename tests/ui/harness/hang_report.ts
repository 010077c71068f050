// Where a program that stopped answering stands: the main thread's stack of the program and of each of its web
// processes, taken with gdb once per program. A hang seen only on a far-away machine then says what it waited on.
import { spawnSync } from "node:child_process";

const FRAMES = 18;

function main_thread_stack(pid: number): string {
  const run = spawnSync("gdb", ["-p", String(pid), "-batch", "-nx", "-ex", "set pagination off", "-ex", "thread 1", "-ex", `bt ${FRAMES}`],
    { encoding: "utf8", timeout: 60000 });
  if (run.error) return `(gdb: ${run.error.message})`;
  // gdb prints each frame as "#N  0x... in name (args) at file:line"; the arguments are noise here.
  // "thread 1" prints the top frame once more before the backtrace does.
  const frames = [...new Set(run.stdout.split("\n").filter((line) => /^#\d+/.test(line))
    .map((line) => line.replace(/\(.*?\)( at| from|$)/, "()$1").slice(0, 220)))];
  return frames.length ? frames.join("\n") : `(no stack: ${run.stderr.trim().split("\n").at(-1) ?? ""})`;
}

function children(pid: number): { pid: number; name: string }[] {
  const run = spawnSync("ps", ["--ppid", String(pid), "-o", "pid=,comm="], { encoding: "utf8" });
  return (run.stdout ?? "").split("\n").map((line) => line.trim().split(/\s+/)).filter((f) => f.length === 2)
    .map(([child, name]) => ({ pid: Number(child), name }));
}

export function hang_report(pid: number): string {
  const parts = [`hang: the program (${pid}), its main thread:`, main_thread_stack(pid)];
  for (const child of children(pid).filter((c) => /WebKit/i.test(c.name))) {
    parts.push(`hang: ${child.name} (${child.pid}), its main thread:`, main_thread_stack(child.pid));
  }
  return parts.join("\n");
}
