import { api } from './api.js';
import { errorText, signalTheme } from '../bridge.js';
import { settingsLoadError, settingsStore } from './stores.js';
import { showToast } from './toast.js';

const QUERY = '(prefers-color-scheme: dark)';
let current = 'dark';
let watching = false;

const setAttr = (v) => document.documentElement.setAttribute('data-theme', v);

/** "system" follows the colour scheme; any other text is written unchanged. */
export function applyTheme(setting) {
  current = setting ? setting : 'dark';
  setAttr(current === 'system' ? (matchMedia(QUERY).matches ? 'dark' : 'light') : current);
  signalTheme(current === 'system' || current === 'light' ? current : 'dark');
}

/** Follows system colour-scheme changes while the setting is "system"; never removed. */
export function watchSystemTheme() {
  if (watching) return;
  watching = true;
  matchMedia(QUERY).addEventListener('change', (e) => {
    if (current === 'system') setAttr(e.matches ? 'dark' : 'light');
  });
}

export async function loadSettings() {
  try {
    const settings = await api.getSettings();
    settingsLoadError.set(null);
    settingsStore.set(settings);
    applyTheme(settings?.theme);
  } catch (e) {
    settingsLoadError.set(errorText(e));
    applyTheme('dark');
    showToast('读取设置失败：' + errorText(e));
  }
}
