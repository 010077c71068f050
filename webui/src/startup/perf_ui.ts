// Timing lines of the front end; they reach the diagnostic log through the console relay.
export function perfUi(stage: string, fields: Record<string, unknown>): void {
  console.log(`[PERF_UI] ${stage}`, { at_ms: Date.now(), ...fields });
}

// `mode` is the page's `mode` query value as given, or `main`.
export function logBootAndVisibility(mode: string): void {
  perfUi("webview-boot", {
    navigation_start_ms: Math.round(performance.timeOrigin),
    mode,
    visibility: document.visibilityState,
  });
  document.addEventListener("visibilitychange", () => {
    perfUi("webview-visibility-changed", { mode, visibility: document.visibilityState });
  });
}
