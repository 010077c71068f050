// The main window's library and editor views, each a chunk of its own that loads when the view first shows.
import { lazy } from "react";

export const ProjectsViewScreen = lazy(() => import("../../projects/ProjectsView").then(({ ProjectsView }) => ({ default: ProjectsView })));
export const EditorViewScreen = lazy(() => import("../../editor/EditorView").then(({ EditorView }) => ({ default: EditorView })));
