// Pure label functions shared by the views.
import { weekdayNames } from './constants.js';

const SOURCE_LABELS = { clipboard: '剪贴板', manual: '灵感', summary: '汇总' };

export function sourceLabel(key) {
  return Object.prototype.hasOwnProperty.call(SOURCE_LABELS, key) ? SOURCE_LABELS[key] : key;
}

const isHighSurrogate = (unit) => unit >= 0xd800 && unit <= 0xdbff;
const isLowSurrogate = (unit) => unit >= 0xdc00 && unit <= 0xdfff;

/**
 * The first `max` UTF-16 units of a text, one fewer when the cut would split a pair: half
 * a pair is no character, and a command carrying one is refused whole.
 */
export function cutText(text, max) {
  const s = text ?? '';
  if (s.length <= max) return s;
  const end = max > 0 && isHighSurrogate(s.charCodeAt(max - 1)) && isLowSurrogate(s.charCodeAt(max)) ? max - 1 : max;
  return s.slice(0, end);
}

/** Cuts a text to `max` UTF-16 units (never inside a pair), adding "…" when it was longer. */
export function truncate(text, max = 240) {
  const s = text ?? '';
  return s.length <= max ? s : cutText(s, max) + '…';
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
