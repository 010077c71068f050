// The road's machine kept busy as a user's is: as many busy processes as the cores this run may use (stress-ng,
// counted by the process's CPU affinity) for the whole run, started before the first scenario and stopped by its
// PID after the last (vitest's global setup). PV_ROAD_LOAD sets another count (0: none).
import { spawn } from "node:child_process";
import { availableParallelism } from "node:os";
import { stop_child } from "../ui/harness/x_server";

export const load_workers = () => {
  const asked = Number(process.env.PV_ROAD_LOAD ?? availableParallelism());
  return asked > 0 ? asked : 0;
};

export default function busy_machine(): () => Promise<void> {
  const workers = load_workers();
  if (workers === 0) return async () => undefined;
  // The timeout ends stress-ng should the test runner die before its teardown.
  const child = spawn("stress-ng", ["--cpu", String(workers), "--timeout", "3600s", "--quiet"], { stdio: "ignore" });
  return () => stop_child(child);
}
