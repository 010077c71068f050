// The screens of the front end, each its own lazily loaded chunk: a window fetches only the screen it shows,
// so the library, the editor and the settings never load together. The recording control bar is not here: it
// lives in the entry script so that it paints without waiting for any chunk.
import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import type { PageMode } from "../shell/app_windows";
import type { PageQuery } from "../startup/page_query";

export interface ScreenProps {
  query: PageQuery;
}

export type ScreenName = "main" | "overlay" | "settings" | "camera" | "crop" | "library" | "editor";

type ScreenModule = { default: ComponentType<ScreenProps> };

export const SCREEN_LOADERS: Record<ScreenName, () => Promise<ScreenModule>> = {
  main: () => import("./main/MainScreen"),
  overlay: () => import("./overlay/OverlayScreen"),
  settings: () => import("./settings/SettingsScreen"),
  camera: () => import("./camera/CameraScreen"),
  crop: () => import("./crop/CropScreen"),
  library: () => import("./library/LibraryScreen"),
  editor: () => import("./editor/EditorScreen"),
};

export const SCREENS = Object.fromEntries(
  Object.entries(SCREEN_LOADERS).map(([name, load]) => [name, lazy(load)]),
) as Record<ScreenName, LazyExoticComponent<ComponentType<ScreenProps>>>;

// The screen each page mode shows; the library and the editor are views the main window mounts.
export const SCREEN_OF_MODE: Record<Exclude<PageMode, "recording-control">, ScreenName> = {
  main: "main",
  overlay: "overlay",
  settings: "settings",
  camera: "camera",
  crop: "crop",
};
