// Timing lines of the front end; they reach the diagnostic log through the console relay.
export function perf_ui(stage: string, fields: Record<string, unknown>): void {
  console.log(`[PERF_UI] ${stage}`, { at_ms: Date.now(), ...fields });
}

export function page_mode(): string {
  return new URLSearchParams(window.location.search).get("mode") ?? "main";
}

export function log_boot_and_visibility(): void {
  const mode = page_mode();
  perf_ui("webview-boot", {
    navigation_start_ms: Math.round(performance.timeOrigin),
    mode,
    visibility: document.visibilityState,
  });
  document.addEventListener("visibilitychange", () => {
    perf_ui("webview-visibility-changed", { mode, visibility: document.visibilityState });
  });
}
