import { EditorView } from "../../editor/EditorView";
import type { EditorViewProps } from "../view_props";

// The main window's editor view.
export default function EditorScreen(props: EditorViewProps) {
  return <EditorView {...props} />;
}
