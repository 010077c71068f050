import type { ProjectSummary } from "../shell/commands";

// What the main window gives its library view. The main window owns the list; the view owns what happens
// inside.
export interface ProjectsViewProps {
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
