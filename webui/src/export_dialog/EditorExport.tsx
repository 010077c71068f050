// The editor's Export button and the export flow it opens over the editor.
import { useCallback, useState } from "react";
import { inlineWallpaper } from "../appearance/inline_wallpaper";
import type { ExportState } from "../editor/export_state";
import type { SidePanelTabProps } from "../editor/editor_session";
import { useUiStrings } from "../i18n/UiStrings";
import { invoke } from "../shell/bridge";
import type { CameraPathSample, ExportStudioRenderRequestInput } from "../shell/commands";
import { ExportFlow } from "./ExportFlow";
import type { ExportSettings } from "./ExportDialog";
import { buildRenderRequest } from "./render_request";
import { askVideoPath } from "../editor/project_files";

function withSettings(d: ExportState, patch: Partial<ExportSettings>): ExportState {
  return {
    ...d,
    canvas: patch.resolution ? { ...d.canvas, resolution: patch.resolution } : d.canvas,
    export: {
      format: patch.format ?? d.export.format,
      fps: patch.fps === 60 || patch.fps === 30 ? patch.fps : d.export.fps,
      quality: patch.quality ?? d.export.quality,
    },
  };
}

export function EditorExportAction({ session }: SidePanelTabProps) {
  const { t } = useUiStrings();
  const [open, setOpen] = useState(false);
  // The folder is remembered while the editor stays open.
  const [folder, setFolder] = useState<string | null>(null);
  const doc = session.document;
  const settings: ExportSettings = {
    resolution: doc.canvas.resolution,
    format: doc.export.format,
    fps: doc.export.fps,
    quality: doc.export.quality,
  };
  const { change } = session;
  const onSettingsChange = useCallback((patch: Partial<ExportSettings>) => change((d) => withSettings(d, patch)), [change]);
  const prepareRequest = async (outputPath: string): Promise<ExportStudioRenderRequestInput> => {
    session.pause();
    const document = await inlineWallpaper(session.document);
    // A camera path made fresh from the segments as they are now.
    let cameraPath: CameraPathSample[] = session.cameraPath;
    try {
      cameraPath = (await invoke("generate_auto_zoom_plan", { outputDir: session.projectPath, segments: session.segments })).cameraPath;
    } catch (error) {
      console.warn("Export keeps the editor's camera path:", error);
    }
    return buildRenderRequest({
      projectFolder: session.projectPath,
      inputVideo: session.videoPath ?? (await askVideoPath(session.projectPath)),
      outputPath,
      metadata: session.metadata,
      document,
      transcript: session.transcript,
      cameraPath,
      volume: session.volume,
    });
  };
  return (
    <>
      <button type="button" data-export-button className="studio-control rounded-md bg-white/15 px-3 py-1 text-sm" disabled={session.isFinalizing} onClick={() => setOpen(true)}>
        {t("preview.export")}
      </button>
      {open && (
        <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50">
          <ExportFlow
            settings={settings}
            onSettingsChange={onSettingsChange}
            prepareRequest={prepareRequest}
            onExportingChange={session.setExporting}
            folder={folder}
            onFolderChange={setFolder}
            onClose={() => setOpen(false)}
          />
        </div>
      )}
    </>
  );
}
