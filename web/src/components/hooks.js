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

/**
 * Lets an element that cannot be a button (it holds one) act as one for the keyboard:
 * focusable, and pressed by Enter or Space on the element itself (not on a button
 * inside it, which handles its own keys).
 */
export function pressable(onPress) {
  return {
    role: 'button',
    tabIndex: 0,
    onKeyDown: (e) => {
      if (e.target !== e.currentTarget || (e.key !== 'Enter' && e.key !== ' ') || isComposing(e)) return;
      e.preventDefault();
      onPress(e);
    },
  };
}

/**
 * Runs `fn` every `ms` while the document is visible. While the window is hidden the
 * timer is stopped; when it shows again `fn` runs at once, so nothing stale shows, and
 * the timer starts anew. Answers the function that ends it.
 */
export function visibleInterval(fn, ms, doc = globalThis.document) {
  let timer = null;
  const start = () => {
    if (timer === null) timer = setInterval(fn, ms);
  };
  const stop = () => {
    if (timer !== null) clearInterval(timer);
    timer = null;
  };
  const onChange = () => {
    if (doc.visibilityState === 'hidden') stop();
    else if (timer === null) {
      fn();
      start();
    }
  };
  if (doc.visibilityState !== 'hidden') start();
  doc.addEventListener('visibilitychange', onChange);
  return () => {
    stop();
    doc.removeEventListener('visibilitychange', onChange);
  };
}
