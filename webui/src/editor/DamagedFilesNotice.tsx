import type { ProjectFilesReport } from "../shell/commands";
import { useUiStrings } from "../i18n/UiStrings";
import { brokenFiles, checkProjectFiles } from "./project_files";
import { useRecordingAnswer } from "./use_recording_answer";

const stateText = { missing: "editor.fileMissing", unreadable: "editor.fileUnreadable" } as const;
const lostText = { picture: "editor.noPicture", cursorData: "editor.noCursorData" } as const;

// The project's files as checked once the recording is complete.
export function useProjectFilesReport(projectPath: string, isFinalizing: boolean): ProjectFilesReport | null {
  return useRecordingAnswer(checkProjectFiles, projectPath, isFinalizing, "The project's files could not be checked:");
}

// Which file of the project is broken and what still works without it, on the page above the preview.
export function DamagedFilesNotice({ report }: { report: ProjectFilesReport | null }) {
  const { t } = useUiStrings();
  const broken = brokenFiles(report);
  if (broken.length === 0) return null;
  return (
    <div role="alert" data-damaged-files className="mx-4 mt-2 rounded-md bg-red-500/20 px-3 py-2 text-sm text-red-100">
      {broken.map((b) => (
        <p key={b.file} data-broken-file={b.file} data-state={b.state}>
          {`${t(stateText[b.state], { file: b.file })} ${t(lostText[b.lost])}`}
        </p>
      ))}
    </div>
  );
}
