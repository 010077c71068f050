// The main window's list of recent projects: loaded at start (after the recovery), after a recording, on
// the library's refresh and after a delete.
import { useCallback, useRef, useState } from "react";
import { invoke } from "../../shell/bridge";
import type { ProjectSummary } from "../../shell/commands";
import { errorText } from "../../ui/error_text";
import { isNotConfigured } from "../../settings_window/update_status";

export interface ProjectList {
  projects: ProjectSummary[];
  isLoading: boolean;
  loadError: string | null;
  reload(): Promise<void>;
}

export function useProjectList(loadErrorText: (error: string) => string): ProjectList {
  const [projects, setProjects] = useState<ProjectSummary[]>([]);
  const [isLoading, setLoading] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
  const text = useRef(loadErrorText);
  text.current = loadErrorText;
  const reload = useCallback(async () => {
    setLoading(true);
    try {
      setProjects(await invoke("list_recent_projects"));
      setLoadError(null);
    } catch (error) {
      console.error("Failed to load recent projects:", error);
      setLoadError(text.current(errorText(error)));
    } finally {
      setLoading(false);
    }
  }, []);
  return { projects, isLoading, loadError, reload };
}

// Once per page: the decoder warm-up's neighbours at start, the background update check (it only logs until
// an update can be offered) and the project left open by the last run.
// A build without an update endpoint answers not_configured: its updates come from the package manager, and
// there is nothing to report.
export async function checkForUpdateInBackground(): Promise<void> {
  await invoke("check_for_update").catch((error) => {
    if (!isNotConfigured(error)) console.error("Background update check failed:", error);
  });
}

export async function recoveryProject(): Promise<ProjectSummary | null> {
  try {
    return await invoke("get_recovery_project");
  } catch (error) {
    console.error("Failed to recover the last open project:", error);
    return null;
  }
}
