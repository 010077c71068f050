import type { ScreenProps } from "../screen_table";
import { SettingsWindow } from "../../settings_window/SettingsWindow";

export default function SettingsScreen({ query }: ScreenProps) {
  return <SettingsWindow section={query.section} />;
}
