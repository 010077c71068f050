// The background picture of every new document, delivered with the front end.
import wallpaper from "./default_wallpaper.jpg";

export const DEFAULT_WALLPAPER_URL: string = wallpaper;
