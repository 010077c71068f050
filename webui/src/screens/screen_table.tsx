// The screens of the front end, each its own lazily loaded chunk: a window fetches only the screen it shows,
// so the library, the editor and the settings never load together. The recording control bar is not here: it
// lives in the entry script so that it paints without waiting for any chunk. The main window's library and
// editor views are its own lazy children (`main/lazy_views.ts`).
import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import type { PageMode } from "../shell/app_windows";
import type { ScreenProps } from "./screen_props";

export type ScreenName = Exclude<PageMode, "recording-control">;

// The screen of each page mode.
export const SCREENS: Record<ScreenName, LazyExoticComponent<ComponentType<ScreenProps>>> = {
  main: lazy(() => import("./main/MainScreen")),
  overlay: lazy(() => import("./overlay/OverlayScreen")),
  settings: lazy(() =>
    import("../settings_window/SettingsWindow").then(({ SettingsWindow }) => ({
      default: ({ query }: ScreenProps) => <SettingsWindow section={query.section} />,
    })),
  ),
  camera: lazy(() => import("./camera/CameraScreen")),
  crop: lazy(() => import("../crop/CropWindow").then(({ CropWindow }) => ({ default: CropWindow }))),
};
