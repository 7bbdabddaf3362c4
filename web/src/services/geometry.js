// The geometry cache (a WindowState in physical pixels) and the two window modes.
import { api } from './api.js';
import { appWindow } from '../bridge.js';

let cache = {};

export async function loadWindowState() {
  try {
    const state = await api.getWindowState();
    cache = state && typeof state === 'object' ? state : {};
  } catch {
    cache = {};
  }
}

/** The cache itself; a caller that changes fields makes its own copy first. */
export function getCachedWindowState() {
  return cache;
}

export function setCachedWindowState(state) {
  cache = state;
}

const usable = (n) => n !== undefined && n !== null && n !== 0;
const present = (n) => n !== undefined && n !== null;

/** Sizes and places the window for a mode; each step waits for the one before. */
export async function applyWindowMode(mode, defaultWidth, defaultHeight) {
  const c = cache;
  const [w, h] = mode === 'compact' ? [c.compactWidth, c.compactHeight] : [c.fullWidth, c.fullHeight];
  if (usable(w) && usable(h)) await appWindow.setSize(w, h, 'physical');
  else await appWindow.setSize(defaultWidth, defaultHeight, 'logical');
  if (present(c.x) && present(c.y)) await appWindow.setPosition(c.x, c.y);
  else await appWindow.center();
}

export const enterCompactMode = () => applyWindowMode('compact', 760, 560);
export const enterFullMode = () => applyWindowMode('full', 1080, 720);
