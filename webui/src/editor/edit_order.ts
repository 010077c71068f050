// The editor keeps two undo histories, the document's and the zoom segments' (stored apart): the order of
// the user's edits says which one Undo and Redo step through next.
export type EditKind = "document" | "zoom";

export interface EditOrder {
  done: EditKind[];
  undone: EditKind[];
}

const KEPT = 200;

export const NO_EDITS: EditOrder = { done: [], undone: [] };

// A new edit: it is the next to undo, and nothing is left to redo.
export function recordEdit(order: EditOrder, kind: EditKind): EditOrder {
  return { done: [...order.done, kind].slice(-KEPT), undone: [] };
}

// The history the next Undo (or Redo) steps through, and the order after it; the document's when no edit
// was recorded (an older step of its own history).
export function stepBack(order: EditOrder): { kind: EditKind; order: EditOrder } {
  const kind = order.done.at(-1) ?? "document";
  return { kind, order: { done: order.done.slice(0, -1), undone: [...order.undone, kind] } };
}

export function stepForward(order: EditOrder): { kind: EditKind; order: EditOrder } {
  const kind = order.undone.at(-1) ?? "document";
  return { kind, order: { done: [...order.done, kind].slice(-KEPT), undone: order.undone.slice(0, -1) } };
}
