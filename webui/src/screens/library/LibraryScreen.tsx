import { ProjectsView } from "../../projects/ProjectsView";
import type { ProjectsViewProps } from "../view_props";

// The main window's library view.
export default function LibraryScreen(props: ProjectsViewProps) {
  return <ProjectsView {...props} />;
}
