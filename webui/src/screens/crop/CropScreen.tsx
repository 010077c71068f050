import type { ScreenProps } from "../screen_table";
import { CropWindow } from "../../crop/CropWindow";

// The crop editor's window.
export default function CropScreen(_: ScreenProps) {
  return <CropWindow />;
}
