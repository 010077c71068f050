import { useEffect, useRef, useState, type ReactNode } from "react";
import { currentWindow, invoke } from "../../shell/bridge";
import { useUiStrings } from "../../i18n/UiStrings";
import { PermissionCheck, gateShown, type PermissionState } from "./permission_check";

const GATE_SIZE = { width: 760, height: 600 };
const TOOLBAR_SIZE = { width: 960, height: 120 };

const logged = (what: string) => (error: unknown) => console.error(what, error);

// Shows the welcome page with one row per permission while one is missing (here: while the display probe has
// not succeeded), and the main window's screen otherwise.
export function PermissionGate({ children }: { children: ReactNode }) {
  const { t } = useUiStrings();
  const check = useRef(new PermissionCheck());
  const [state, setState] = useState<PermissionState | null>(null);
  const [continued, setContinued] = useState(false);
  const wasShown = useRef(false);
  const stateRef = useRef(state);
  stateRef.current = state;

  const refresh = () => void check.current.check(stateRef.current).then(setState);
  useEffect(() => {
    refresh();
    window.addEventListener("focus", refresh);
    return () => window.removeEventListener("focus", refresh);
  }, []);

  const shown = gateShown(state, check.current.gateNeeded, continued);
  useEffect(() => {
    const win = currentWindow();
    if (shown && !wasShown.current) {
      wasShown.current = true;
      void (async () => {
        await win.setAlwaysOnTop(false);
        await win.setResizable(true);
        await win.setSize(GATE_SIZE.width, GATE_SIZE.height);
        await win.center();
      })().catch(logged("Failed to shape the permission page:"));
    } else if (!shown && wasShown.current) {
      wasShown.current = false;
      void win.setSize(TOOLBAR_SIZE.width, TOOLBAR_SIZE.height).catch(logged("Failed to restore the toolbar size:"));
    }
  }, [shown]);

  if (!shown) return <>{children}</>;

  const allow = async (permission: "screen_recording" | "accessibility") => {
    if (permission === "screen_recording" && state?.screen === false) {
      const status = await invoke("get_permission_status").catch(() => null);
      if (status?.screen_recording) return refresh();
    }
    const win = currentWindow();
    await win.setAlwaysOnTop(false).catch(() => null);
    await win.setResizable(true).catch(() => null);
    if (permission === "screen_recording") {
      await invoke("arm_screen_permission_relaunch").catch(logged("Unable to arm Screen Recording relaunch recovery:"));
    }
    await invoke("open_permission_settings", { permission });
  };

  const both = !!state?.screen && !!state?.accessibility;
  const row = (granted: boolean, title: string, body: string, permission: "screen_recording" | "accessibility") => (
    <div className="flex items-center justify-between rounded-xl bg-white/5 p-4" data-permission={permission}>
      <div>
        <p className="font-semibold">{title}</p>
        <p className="text-sm opacity-70">{body}</p>
      </div>
      {granted ? (
        <span className="text-green-400">✓ {t("permissions.allowed")}</span>
      ) : (
        <button type="button" className="studio-control rounded-full bg-white/15 px-4 py-2" onClick={() => void allow(permission)}>
          {t("permissions.allow")}
        </button>
      )}
    </div>
  );
  return (
    <div data-screen="permission-gate" className="studio-shell flex h-full w-full flex-col text-white">
      <div
        className="h-8"
        onMouseDown={() =>
          void currentWindow()
            .startDragging()
            .catch(() => null)
        }
      />
      <div className="mx-auto flex w-full max-w-[560px] flex-1 flex-col gap-4 px-6">
        <h1 className="text-2xl font-semibold">{t("permissions.welcome")}</h1>
        <p className="opacity-80">{t("permissions.intro")}</p>
        {row(!!state?.screen, t("permissions.screen"), t("permissions.screenBody"), "screen_recording")}
        {row(!!state?.accessibility, t("permissions.accessibility"), t("permissions.accessibilityBody"), "accessibility")}
        {both && (
          <button type="button" className="studio-control self-start rounded-full bg-[#00E5FF] px-5 py-2 font-semibold text-black" onClick={() => setContinued(true)}>
            {t("permissions.continue")}
          </button>
        )}
        <p className="mt-auto pb-6 text-sm opacity-60">{both ? t("permissions.ready") : t("permissions.hint")}</p>
      </div>
    </div>
  );
}
