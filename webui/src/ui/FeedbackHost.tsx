import { useEffect, useRef, useState } from "react";
import { useUiStrings } from "../i18n/UiStrings";
import { CONFIRM_EVENT, FEEDBACK_EVENT, type ConfirmRequest } from "./feedback";

// The banner and the confirm dialog of one window, rendered beside its screen.
export function FeedbackHost() {
  const { t } = useUiStrings();
  const [feedback, setFeedback] = useState("");
  const [request, setRequest] = useState<ConfirmRequest | null>(null);
  const pending = useRef<ConfirmRequest | null>(null);
  const cancelButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    const onFeedback = (event: Event) => setFeedback(String((event as CustomEvent<unknown>).detail ?? ""));
    const onConfirm = (event: Event) => {
      const next = (event as CustomEvent<ConfirmRequest>).detail;
      pending.current?.resolve(false);
      pending.current = next;
      setRequest(next);
    };
    window.addEventListener(FEEDBACK_EVENT, onFeedback);
    window.addEventListener(CONFIRM_EVENT, onConfirm);
    return () => {
      window.removeEventListener(FEEDBACK_EVENT, onFeedback);
      window.removeEventListener(CONFIRM_EVENT, onConfirm);
      pending.current?.resolve(false);
      pending.current = null;
    };
  }, []);

  const close = (confirmed: boolean) => {
    pending.current?.resolve(confirmed);
    pending.current = null;
    setRequest(null);
  };

  useEffect(() => {
    if (!request) return;
    cancelButton.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        close(false);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [request]);

  return (
    <>
      {feedback ? (
        <div
          role="alert"
          className="fixed bottom-3 left-1/2 z-50 flex -translate-x-1/2 items-start gap-3 rounded-xl bg-[#1b2333]/95 px-4 py-3 text-white shadow-lg"
          style={{ width: "min(520px, calc(100vw - 24px))" }}
        >
          <span className="flex-1 break-words">{feedback}</span>
          <button type="button" aria-label={t("common.close")} className="opacity-70 hover:opacity-100" onClick={() => setFeedback("")}>
            ×
          </button>
        </div>
      ) : null}
      {request ? (
        <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/40">
          <div role="dialog" aria-modal="true" className="w-[min(420px,calc(100vw-24px))] rounded-2xl bg-[#172238] p-5 text-white shadow-xl">
            <p className="mb-4 whitespace-pre-wrap">{request.message}</p>
            <div className="flex justify-end gap-2">
              <button ref={cancelButton} type="button" className="studio-control rounded-lg px-3 py-1.5" onClick={() => close(false)}>
                {t("common.cancel")}
              </button>
              <button type="button" className="studio-control rounded-lg bg-[#8be9ef] px-3 py-1.5 text-[#090f1d]" onClick={() => close(true)}>
                {t("common.confirm")}
              </button>
            </div>
          </div>
        </div>
      ) : null}
    </>
  );
}
