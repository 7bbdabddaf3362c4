export { api } from './api.js';
export { appWindow, listen, invoke, errorText, getVersion } from '../bridge.js';
export { modeStore, viewStore, settingsStore, settingsLoadError, toastStore, remindersRequested, writable } from './stores.js';
export {
  loadWindowState,
  getCachedWindowState,
  setCachedWindowState,
  applyWindowMode,
  enterCompactMode,
  enterFullMode,
} from './geometry.js';
export { sourceLabel, truncate, summaryTitle, reminderScheduleText, reminderStatusText, todayDate } from './labels.js';
export { categoryList, weekdayNames, dataDirText, summaryDirText, SITE_URL, SITE_HOST, TECH_STACK } from './constants.js';
export { showToast } from './toast.js';
export { applyTheme, watchSystemTheme, loadSettings } from './theme.js';
