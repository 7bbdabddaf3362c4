// Pure label functions shared by the views.
import { weekdayNames } from './constants.js';

const SOURCE_LABELS = { clipboard: '剪贴板', manual: '灵感', summary: '汇总' };

export function sourceLabel(key) {
  return Object.prototype.hasOwnProperty.call(SOURCE_LABELS, key) ? SOURCE_LABELS[key] : key;
}

/** Cuts a text to `max` UTF-16 units, adding "…" when it was longer. */
export function truncate(text, max = 240) {
  const s = text ?? '';
  return s.length <= max ? s : s.slice(0, max) + '…';
}

export function isWeeklyKey(key) {
  return /-W\d{2}$/.test(key ?? '');
}

export function summaryTitle(key) {
  return (isWeeklyKey(key) ? '每周汇总 ' : '每日汇总 ') + key;
}

export function reminderScheduleText(r) {
  if (r.kind === 'daily') return '每天 ' + r.timeOfDay;
  if (r.kind === 'weekly') return '每' + (weekdayNames[r.weekday ?? 0] ?? weekdayNames[0]) + ' ' + r.timeOfDay;
  return '单次 ' + (r.fireDate ?? '') + ' ' + r.timeOfDay;
}

export function reminderStatusText(r) {
  if (r.enabled) return '待触发';
  if (r.kind !== 'once') return '已停用';
  return r.lastFiredAt ? '已完成' : '已错过';
}

const pad2 = (n) => String(n).padStart(2, '0');

/** Today's local date "YYYY-MM-DD" (never the UTC date). */
export function todayDate(now = new Date()) {
  return `${String(now.getFullYear()).padStart(4, '0')}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}`;
}
