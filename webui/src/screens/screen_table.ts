// The screens of the front end, each its own lazily loaded chunk: a window fetches only the screen it shows,
// so the library, the editor and the settings never load together. The recording control bar is not here: it
// lives in the entry script so that it paints without waiting for any chunk.
import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import type { PageMode } from "../shell/app_windows";
import type { PageQuery } from "../startup/page_query";
import type { EditorViewProps, ProjectsViewProps } from "./view_props";

export interface ScreenProps {
  query: PageQuery;
}

export type ScreenName = "main" | "overlay" | "settings" | "camera" | "crop" | "library" | "editor";

// The library and the editor are views of the main window, with props of their own.
type PropsOf<K extends ScreenName> = K extends "library" ? ProjectsViewProps : K extends "editor" ? EditorViewProps : ScreenProps;
type ScreenModule<K extends ScreenName> = { default: ComponentType<PropsOf<K>> };

export const SCREEN_LOADERS: { [K in ScreenName]: () => Promise<ScreenModule<K>> } = {
  main: () => import("./main/MainScreen"),
  overlay: () => import("./overlay/OverlayScreen"),
  settings: () => import("./settings/SettingsScreen"),
  camera: () => import("./camera/CameraScreen"),
  crop: () => import("./crop/CropScreen"),
  library: () => import("./library/LibraryScreen"),
  editor: () => import("./editor/EditorScreen"),
};

export const SCREENS = Object.fromEntries(
  Object.entries(SCREEN_LOADERS).map(([name, load]) => [name, lazy(load as () => Promise<ScreenModule<ScreenName>>)]),
) as { [K in ScreenName]: LazyExoticComponent<ComponentType<PropsOf<K>>> };

// The screen each page mode shows; the library and the editor are views the main window mounts.
export const SCREEN_OF_MODE: Record<Exclude<PageMode, "recording-control">, Exclude<ScreenName, "library" | "editor">> = {
  main: "main",
  overlay: "overlay",
  settings: "settings",
  camera: "camera",
  crop: "crop",
};
