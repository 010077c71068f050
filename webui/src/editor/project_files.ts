// The project's files as the editor found them on opening: which of them is broken, and what that costs.
import type { ProjectFileCheck, ProjectFilesReport } from "../shell/commands";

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
