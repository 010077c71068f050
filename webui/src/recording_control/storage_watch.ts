// The control bar's free-space rule: the first check of a shortage pauses the recording (unless it is paused
// already) and then tells the user; the shortage is handled once until a check finds enough space again.
export interface StorageWatchActions {
  isPaused(): boolean;
  pause(): Promise<unknown>;
  alert(message: string): void;
}

export interface StorageWatch {
  // One check's answer: whether enough space remains.
  checked(sufficient: boolean): Promise<void>;
}

export function storageWatch(actions: StorageWatchActions, lowStorageText: () => string): StorageWatch {
  let handled = false;
  return {
    async checked(sufficient) {
      if (sufficient) {
        handled = false;
        return;
      }
      if (handled) return;
      handled = true;
      if (!actions.isPaused()) await actions.pause();
      actions.alert(lowStorageText());
    },
  };
}
