// The permission gate's check: the back end's permission status, with screen capture counted as granted only
// once a real screen-access probe (listing the displays) has succeeded in this page.
import { invoke, isInsideShell } from "../../shell/bridge";
import type { PermissionStatus } from "../../shell/commands";

export interface PermissionState {
  screen: boolean;
  accessibility: boolean;
}

export class PermissionCheck {
  private confirmed = false;
  private probe: Promise<boolean> | null = null;
  // Set once a check found something missing; cleared only by the user's Continue.
  gateNeeded = false;

  // One probe at a time: a second check while one runs waits for the same probe.
  private confirmScreenAccess(): Promise<boolean> {
    if (this.confirmed) return Promise.resolve(true);
    if (!this.probe) {
      this.probe = invoke("get_displays")
        .then(
          () => (this.confirmed = true),
          (error) => {
            console.error("Screen capture access confirmation did not complete:", error);
            return false;
          },
        )
        .finally(() => (this.probe = null));
    }
    return this.probe;
  }

  // Outside the shell both count as granted. A failed status query keeps `last`.
  async check(last: PermissionState | null): Promise<PermissionState | null> {
    if (!isInsideShell()) return { screen: true, accessibility: true };
    let status: PermissionStatus;
    try {
      status = await invoke("get_permission_status");
    } catch {
      return last;
    }
    const screen = status.screen_recording && (await this.confirmScreenAccess());
    const state = { screen, accessibility: status.accessibility };
    if (!state.screen || !state.accessibility) this.gateNeeded = true;
    return state;
  }
}

// Whether the gate shows: once the first status is known, while a permission is missing, or while a check
// asked for it and the user has not pressed Continue.
export function gateShown(state: PermissionState | null, gateNeeded: boolean, continued: boolean): boolean {
  if (!state) return false;
  return !state.screen || !state.accessibility || (gateNeeded && !continued);
}
