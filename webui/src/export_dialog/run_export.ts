// One export from the front end: listens to the export's events, sends the request, and can be cancelled at
// any moment. A cancel sent before the back end registered the export would find nothing to cancel, so it is
// sent again when "export-started" arrives; both carry the output path exactly as the request does.
import type { ExportStudioRenderRequestInput } from "../shell/commands";
import { invoke, listen, type Unlisten } from "../shell/bridge";
import { errorText } from "../ui/error_text";
import { initialExportProgress, withProgress, withStage, withStarted, type ExportProgressState } from "./export_progress";

export const EXPORT_CANCELLED = "EXPORT_CANCELLED";

export type ExportOutcome =
  | { kind: "done"; path: string }
  | { kind: "cancelled" }
  // The command's failure as it came: a text, or {code, message} for one the page says in its own words.
  | { kind: "failed"; error: unknown };

export interface RunningExport {
  outcome: Promise<ExportOutcome>;
  cancel(): void;
}

export function runExport(request: ExportStudioRenderRequestInput, onProgress: (state: ExportProgressState) => void): RunningExport {
  let state = initialExportProgress;
  let cancelWanted = false;
  const update = (next: ExportProgressState) => {
    state = next;
    onProgress(state);
  };
  const sendCancel = () => {
    invoke("cancel_export", { outputPath: request.output_path }).catch((error) => console.error("cancel_export failed:", errorText(error)));
  };
  // The listeners are in place before the request goes, so no event of this export is missed.
  const finished = (async (): Promise<ExportOutcome> => {
    let unlisten: Unlisten[] = [];
    try {
      unlisten = await Promise.all([
        listen("export-started", (event) => {
          update(withStarted(state, event.payload));
          if (cancelWanted) sendCancel();
        }),
        listen("export-stage", (event) => update(withStage(state, event.payload))),
        listen("export-progress", (event) => update(withProgress(state, event.payload))),
      ]);
      const path = await invoke("render_export_studio_video_cmd", { request });
      return { kind: "done", path };
    } catch (error) {
      return errorText(error) === EXPORT_CANCELLED ? { kind: "cancelled" } : { kind: "failed", error };
    } finally {
      unlisten.forEach((undo) => undo());
    }
  })();
  return {
    outcome: finished,
    cancel: () => {
      cancelWanted = true;
      update({ ...state, cancelling: true });
      sendCancel();
    },
  };
}
