// Shared reactive values. A value tells its subscribers when it is set to a different
// value: setting a text or a boolean (or any other plain value) to what it already
// holds changes nothing, while a record always counts as changed.

function changed(a, b) {
  if (b !== null && (typeof b === 'object' || typeof b === 'function')) return true;
  return !Object.is(a, b);
}

export function writable(initial) {
  let value = initial;
  const subscribers = new Set();
  return {
    get: () => value,
    set(next) {
      if (!changed(value, next)) return;
      value = next;
      for (const fn of [...subscribers]) fn(value);
    },
    /** Calls `fn` with the current value at once and after every change. */
    subscribe(fn) {
      subscribers.add(fn);
      fn(value);
      return () => subscribers.delete(fn);
    },
  };
}

/** "compact" | "full", follows the root's compact flag. */
export const modeStore = writable('compact');
/** "search" | "browse" | "settings" | "about". */
export const viewStore = writable('search');
/** The loaded Settings record, or null. */
export const settingsStore = writable(null);
/** Why the last settings load failed, or null when it succeeded or none has ended yet. */
export const settingsLoadError = writable(null);
/** The toast text, or null when none shows. */
export const toastStore = writable(null);
/** Set by the root on "show-reminders", cleared by the browse view. */
export const remindersRequested = writable(false);
