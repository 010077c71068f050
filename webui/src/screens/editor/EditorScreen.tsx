import type { ScreenProps } from "../screen_table";
import { Placeholder } from "../Placeholder";

// Stands in until the screen itself is built.
export default function EditorScreen(_: ScreenProps) {
  return <Placeholder name="editor" />;
}
