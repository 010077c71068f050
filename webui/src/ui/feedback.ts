// Window-local requests to the feedback host (FeedbackHost.tsx); they never leave this window.
export const FEEDBACK_EVENT = "vs-feedback";
export const CONFIRM_EVENT = "vs-confirm";

export interface ConfirmRequest {
  message: string;
  resolve: (confirmed: boolean) => void;
}

// Shows `text` in this window's banner, replacing what it showed; an empty text hides it.
export function showFeedback(text: string): void {
  window.dispatchEvent(new CustomEvent<string>(FEEDBACK_EVENT, { detail: text }));
}

// True for Confirm; false for Cancel, Escape, a newer request, or a host that went away.
export function askConfirm(message: string): Promise<boolean> {
  return new Promise<boolean>((resolve) => {
    window.dispatchEvent(new CustomEvent<ConfirmRequest>(CONFIRM_EVENT, { detail: { message, resolve } }));
  });
}
