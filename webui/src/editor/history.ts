// The undo history of the document: the last 40 states and the position in them.
export const HISTORY_LIMIT = 40;

export interface History<T> {
  entries: T[];
  index: number;
}

export function startHistory<T>(first: T): History<T> {
  return { entries: [first], index: 0 };
}

// A change drops any redo entries, appends the new state and keeps the last 40.
export function pushHistory<T>(history: History<T>, next: T): History<T> {
  const entries = [...history.entries.slice(0, history.index + 1), next].slice(-HISTORY_LIMIT);
  return { entries, index: entries.length - 1 };
}

export const canUndo = <T>(history: History<T>) => history.index > 0;
export const canRedo = <T>(history: History<T>) => history.index < history.entries.length - 1;

export function undo<T>(history: History<T>): History<T> {
  return canUndo(history) ? { ...history, index: history.index - 1 } : history;
}

export function redo<T>(history: History<T>): History<T> {
  return canRedo(history) ? { ...history, index: history.index + 1 } : history;
}

export const currentEntry = <T>(history: History<T>): T => history.entries[history.index];
