// The project's files as the editor found them on opening: where they are, which of them is broken, and what
// that costs. The back end names the files; the page opens the paths it is given.
import { invoke } from "../shell/bridge";
import type { ProjectFileCheck, ProjectFilesReport } from "../shell/commands";

export const checkProjectFiles = (projectPath: string) => invoke("check_project_files", { projectPath });

// The finished video's path, for a page that has not got the editor's answer.
export const askVideoPath = (projectPath: string) => checkProjectFiles(projectPath).then((report) => report.video.path);

export type BrokenFile = {
  file: string;
  state: "missing" | "unreadable";
  // What the editor cannot do without it: the video holds the picture and the sound, the event store the
  // cursor, the clicks and the keys.
  lost: "picture" | "cursorData";
};

export function brokenFiles(report: ProjectFilesReport | null): BrokenFile[] {
  if (!report) return [];
  const broken: BrokenFile[] = [];
  const add = (check: ProjectFileCheck, lost: BrokenFile["lost"]) => {
    if (check.state !== "ok") broken.push({ file: check.file, state: check.state, lost });
  };
  add(report.video, "picture");
  add(report.events, "cursorData");
  return broken;
}
