// The recording folder travels in a header of the raw chunk request: its UTF-8 bytes as base64url without
// padding, so any path (non-ASCII included) arrives intact.
export function outputDirHeader(path: string): string {
  const bytes = new TextEncoder().encode(path);
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}
