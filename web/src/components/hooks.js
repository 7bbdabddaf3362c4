import { useLayoutEffect, useReducer, useRef } from 'preact/hooks';

/** Reads a shared value and re-renders on every change it reports. */
export function useStore(store) {
  const [, force] = useReducer((n) => n + 1, 0);
  useLayoutEffect(() => {
    let first = true;
    return store.subscribe(() => {
      if (first) first = false;
      else force();
    });
  }, [store]);
  return store.get();
}

/**
 * Collects asynchronous registrations (each a promise of an unlisten function) and
 * ends them all on dispose, also those that resolve after dispose.
 */
export function scopedListeners() {
  let disposed = false;
  const offs = [];
  return {
    add(registration) {
      return Promise.resolve(registration).then((off) => {
        if (disposed) off();
        else offs.push(off);
      });
    },
    dispose() {
      disposed = true;
      for (const off of offs.splice(0)) off();
    },
  };
}

/** A ref that is true while the component is mounted. */
export function useAlive() {
  const alive = useRef(true);
  useLayoutEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return alive;
}

/** Enter or Esc pressed while an input method composes belongs to the input method. */
export const isComposing = (e) => e.isComposing || e.keyCode === 229;
