// The page's only way to the native side.
//
// Commands: one JSON text {"cmd": name, "args": {...}} posted to the script message
// handler "korvane"; its reply is the envelope {"ok":true,"value":...} or
// {"ok":false,"error":"text"}. `invoke` resolves with the value or rejects with the
// plain error text (a string, never an Error object).
//
// Events: the native side calls window.__korvaneEvent(name, payloadJsonText). The
// listener registry lives here in the page; `listen` answers with an unlisten function.
//
// Nothing here touches `window` at import time, so DOM-free code (and node tests) can
// import it.

/** Window operations, sent through the same handler under these command names. */
export const WINDOW_OPS = Object.freeze({
  setSize: 'plugin:window|set_size',
  setPosition: 'plugin:window|set_position',
  center: 'plugin:window|center',
  hide: 'plugin:window|hide',
  innerSize: 'plugin:window|inner_size',
  outerPosition: 'plugin:window|outer_position',
  isMaximized: 'plugin:window|is_maximized',
  maximize: 'plugin:window|maximize',
  unmaximize: 'plugin:window|unmaximize',
  startDragging: 'plugin:window|start_dragging',
  toggleMaximize: 'plugin:window|internal_toggle_maximize',
  version: 'plugin:app|version',
});

/** Sent once the root view has registered its event listeners. */
export const READY_CMD = '__ready';
/**
 * Tells the native side the look the page shows ({theme: "light" | "dark" | "system"}), so that
 * what the desktop draws for the page (the lists of open selects, date pickers, dialogs) matches.
 */
export const THEME_CMD = '__theme';
export const RESIZED_EVENT = 'window:resized';
export const MOVED_EVENT = 'window:moved';
export const EVENT_ENTRY = '__korvaneEvent';
export const DRAG_REGION_ATTR = 'data-korvane-drag-region';

/** Turns whatever a rejection carries into the text a toast shows. */
export function errorText(e) {
  if (typeof e === 'string') return e;
  if (e && typeof e.message === 'string') return e.message;
  return String(e);
}

function messageHandler() {
  const h = globalThis.window?.webkit?.messageHandlers?.korvane;
  if (!h || typeof h.postMessage !== 'function') throw '无法连接到本地程序';
  return h;
}

/**
 * Calls a native command. `args` is serialised with JSON.stringify, so keys keep
 * their insertion order, undefined values are left out and null is sent as null.
 */
export async function invoke(cmd, args = {}) {
  let reply;
  try {
    reply = await messageHandler().postMessage(JSON.stringify({ cmd, args }));
  } catch (e) {
    throw errorText(e);
  }
  let envelope = reply;
  if (typeof reply === 'string') {
    try {
      envelope = JSON.parse(reply);
    } catch {
      throw `无法解析本地程序的应答：${reply}`;
    }
  }
  if (envelope && envelope.ok === true) return envelope.value === undefined ? null : envelope.value;
  if (envelope && envelope.ok === false) throw typeof envelope.error === 'string' ? envelope.error : errorText(envelope.error);
  throw '本地程序的应答格式不正确';
}

const registry = new Map(); // event name -> Set of handlers

/** Delivers one event from the native side to every handler registered for it. */
export function dispatchEvent(name, payloadJson) {
  const set = registry.get(name);
  if (!set || set.size === 0) return;
  let payload = null;
  if (typeof payloadJson === 'string' && payloadJson !== '') {
    try {
      payload = JSON.parse(payloadJson);
    } catch (e) {
      console.error(`event ${name}: payload is not JSON`, e);
      return;
    }
  } else if (payloadJson !== undefined) {
    payload = payloadJson;
  }
  for (const handler of [...set]) {
    if (!set.has(handler)) continue; // removed by an earlier handler of this event
    try {
      handler({ event: name, payload });
    } catch (e) {
      console.error(`event ${name}: handler failed`, e);
    }
  }
}

/** Registers a handler; answers (asynchronously) with the function that removes it. */
export function listen(name, handler) {
  let set = registry.get(name);
  if (!set) registry.set(name, (set = new Set()));
  const entry = (ev) => handler(ev);
  set.add(entry);
  return Promise.resolve(() => {
    set.delete(entry);
  });
}

/** Installs the single entry point the native side calls for events. */
export function installEventEntry(target = globalThis.window) {
  target[EVENT_ENTRY] = (name, payloadJson) => dispatchEvent(name, payloadJson);
}

/** Tells the native side that the page's listeners are registered. */
export function signalReady() {
  return invoke(READY_CMD, {}).catch((e) => console.warn('ready signal refused:', e));
}

/** Passes the page's theme on to the native side; a refusal only costs the matching popups. */
export function signalTheme(theme) {
  return invoke(THEME_CMD, { theme }).catch((e) => console.warn('theme signal refused:', e));
}

/** The handle of the window that shows the page (window "main"). */
export const appWindow = Object.freeze({
  label: 'main',
  center: () => invoke(WINDOW_OPS.center, {}),
  hide: () => invoke(WINDOW_OPS.hide, {}),
  innerSize: () => invoke(WINDOW_OPS.innerSize, {}),
  outerPosition: () => invoke(WINDOW_OPS.outerPosition, {}),
  isMaximized: () => invoke(WINDOW_OPS.isMaximized, {}),
  maximize: () => invoke(WINDOW_OPS.maximize, {}),
  unmaximize: () => invoke(WINDOW_OPS.unmaximize, {}),
  /** Outer top-left corner, physical pixels. */
  setPosition: (x, y) => invoke(WINDOW_OPS.setPosition, { x, y }),
  /** Inner size; unit "physical" or "logical". */
  setSize: (width, height, unit) => invoke(WINDOW_OPS.setSize, { width, height, unit }),
  startDragging: () => invoke(WINDOW_OPS.startDragging, {}),
  toggleMaximize: () => invoke(WINDOW_OPS.toggleMaximize, {}),
  onResized: (handler) => listen(RESIZED_EVENT, handler),
  onMoved: (handler) => listen(MOVED_EVENT, handler),
});

/** The application version text. */
export function getVersion() {
  return invoke(WINDOW_OPS.version, {});
}

/**
 * The drag region: a left press directly on an element carrying the marker attribute
 * (not on a child) starts a window move; a double press toggles maximisation.
 */
export function installDragRegion(doc = globalThis.document) {
  doc.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    const t = e.target;
    if (!t || typeof t.hasAttribute !== 'function' || !t.hasAttribute(DRAG_REGION_ATTR)) return;
    const op = e.detail === 2 ? appWindow.toggleMaximize() : e.detail === 1 ? appWindow.startDragging() : null;
    op?.catch(() => {});
  });
}
