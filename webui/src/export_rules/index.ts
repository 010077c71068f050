// The export's rules for timing, cursor, zoom, motion blur, clicks and shortcut labels, for the editor's
// preview: the preview shows what the export renders.
export * from "./records";
export * from "./timeline";
export * from "./cursor_path";
export * from "./camera_state";
export * from "./motion_blur";
export * from "./shortcut_tracks";
export * from "./audio_gain";
