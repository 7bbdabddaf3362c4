import { toastStore } from './stores.js';

export const TOAST_MS = 2600;
let timer = null;

/** Shows one toast; a newer toast replaces it and restarts the time. */
export function showToast(text) {
  toastStore.set(text);
  if (timer !== null) clearTimeout(timer);
  timer = setTimeout(() => {
    timer = null;
    toastStore.set(null);
  }, TOAST_MS);
}
