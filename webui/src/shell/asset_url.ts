// Paths that only a Windows program produces: an extended-length prefix or a drive letter. Only these get the
// Windows rules (prefix removal, backslashes as separators, runs of slashes collapsed); a POSIX path is left
// as it is, since a backslash there is an ordinary file-name character.
const EXTENDED_UNC = /^(\\\\|\/\/)\?(\\|\/)UNC(\\|\/)/i;
const EXTENDED = /^(\\\\|\/\/)\?(\\|\/)/;
const DRIVE = /^[A-Za-z]:[\\/]/;

export function isWindowsForm(path: string): boolean {
  return EXTENDED.test(path) || DRIVE.test(path);
}

function collapse(text: string): string {
  return text.replace(/\\/g, "/").replace(/\/{2,}/g, "/");
}

// The normalised path the asset URL is made from; "" for an empty path.
export function normaliseAssetPath(path: string): string {
  if (!path) return "";
  if (!isWindowsForm(path)) return path;
  if (EXTENDED_UNC.test(path)) {
    // A network share keeps its leading pair of slashes; collapsing it would name a local folder instead.
    return "//" + collapse(path.replace(EXTENDED_UNC, ""));
  }
  return collapse(path.replace(EXTENDED, ""));
}

// Percent-encodes every segment of the path and keeps its slashes.
export function encodeAssetPath(path: string): string {
  return path.split("/").map(encodeURIComponent).join("/");
}
