// Keeps the browser's context menu off the whole document; returns the function that undoes it.
export function blockContextMenu(): () => void {
  const prevent = (event: Event) => event.preventDefault();
  document.addEventListener("contextmenu", prevent);
  return () => document.removeEventListener("contextmenu", prevent);
}
