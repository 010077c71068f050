// What the main window gives its editor view. The main window owns the window's shape and the recording; the
// editor owns what happens inside.
export interface EditorViewProps {
  projectPath: string;
  durationSeconds: number;
  // The recording is still being finalised (the main window shows its waiting text meanwhile).
  isFinalizing: boolean;
  onClose(): void;
  // The editor has deleted its project (or tried: the main window goes back to the toolbar either way).
  onDeleted(): void;
  onStartMove(): void;
}
