import type { ScreenProps } from "../screen_table";
import { Placeholder } from "../Placeholder";

// Stands in until the screen itself is built.
export default function LibraryScreen(_: ScreenProps) {
  return <Placeholder name="library" />;
}
