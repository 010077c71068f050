import type { WindowInfo } from "../../shell/commands";

// The window of a take whose window the desktop's own dialog picks when it starts (the program cannot list
// the windows of others there): the program knows no more of it until its stream tells its size.
export const desktopDialogWindow: WindowInfo = {
  id: 0,
  title: "",
  app_name: "",
  bundle_id: "",
  process_id: 0,
  z_order: 0,
  width: 0,
  height: 0,
  x: 0,
  y: 0,
  display_id: 1,
  scale_factor: 1,
};

// How the user chooses a take's window on this desktop (the back end's answer; anything else is the list).
export type WindowChoice = "list" | "desktop_dialog" | "unavailable";
export function windowChoiceOf(answer: string): WindowChoice {
  return answer === "desktop_dialog" || answer === "unavailable" ? answer : "list";
}
