// The two views that the main window mounts from other screens' chunks: the project library and the editor.
// The main window owns the list, the window's shape and the recording; the views own what happens inside.
import type { ComponentType, LazyExoticComponent } from "react";
import type { ProjectSummary } from "../shell/commands";
import { SCREENS, type ScreenProps } from "./screen_table";

export interface ProjectsViewProps extends ScreenProps {
  projects: ProjectSummary[];
  isLoading: boolean;
  // "Unable to load projects: {error}" when the last load failed, else null.
  loadError: string | null;
  // Opens the project in the editor, or reveals its folder when it cannot be opened.
  onOpen(project: ProjectSummary): void;
  onReveal(project: ProjectSummary): void;
  // Deletes the project's folder and reloads the list; rejects with the error text.
  onDelete(project: ProjectSummary): Promise<void>;
  onRefresh(): void;
  onClose(): void;
}

export interface EditorViewProps extends ScreenProps {
  projectPath: string;
  durationSeconds: number;
  // The recording is still being finalised (the main window shows its waiting text meanwhile).
  isFinalizing: boolean;
  onClose(): void;
  // The editor has deleted its project (or tried: the main window goes back to the toolbar either way).
  onDeleted(): void;
  onStartMove(): void;
}

export const ProjectsViewScreen = SCREENS.library as unknown as LazyExoticComponent<ComponentType<ProjectsViewProps>>;
export const EditorViewScreen = SCREENS.editor as unknown as LazyExoticComponent<ComponentType<EditorViewProps>>;
