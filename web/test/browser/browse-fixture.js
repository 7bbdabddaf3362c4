// Shared set-up of the full-mode tests: a page opened in the browse view against a
// fake whose entry list is served from window.__entries with the command's filters.
import { openPage, setAnswers, clearCalls, calls, entry } from './harness.js';

export const T0 = new Date('2025-03-07T09:00:00'); // a Friday

export const STATS = {
  totalEntries: 52,
  byCategory: [
    { key: '代码', count: 45 },
    { key: '灵感', count: 4 },
    { key: '', count: 2 },
    { key: '笔记', count: 1 },
  ],
  bySource: [
    { key: 'clipboard', count: 40 },
    { key: 'manual', count: 12 },
  ],
  summaryDates: [],
};

/** list_entries_filtered over window.__entries: category, source, substring query, paging. */
export function entryList(a) {
  const q = typeof a.query === 'string' ? a.query.trim() : '';
  const hit = (e) => [e.rawContent, e.cleanContent, e.title, e.tags].some((t) => typeof t === 'string' && t.includes(q));
  const all = (window.__entries ?? []).filter(
    (e) => (a.category === undefined || e.category === a.category) && (a.source === undefined || e.source === a.source) && (q === '' || hit(e)),
  );
  return { value: { entries: all.slice(a.offset ?? 0, (a.offset ?? 0) + (a.limit ?? 20)), total: all.length } };
}

/** n entries with ids from `first` down, newest first. */
export function entries(n, fields = {}, first = n) {
  return Array.from({ length: n }, (_, i) => entry(first - i, { title: `条目${first - i}`, ...fields }));
}

export const BROWSE_TABLE = {
  get_tree_stats: { value: STATS },
  count_today_entries: { value: 3 },
  list_summaries: { value: [] },
  list_reminders: { value: [] },
};

/**
 * Opens the page, sets the answers, switches to full mode and waits until the first
 * entry page has been asked for (unless `wait` is false). Calls are cleared then.
 */
export async function openBrowse(suite, { table = {}, data = [], clock = null, wait = true, before = null, enter = true } = {}) {
  const page = await openPage(suite.browser, suite.url, {
    clock,
    context: { viewport: { width: 1080, height: 720 } },
    setup: (p) => p.addInitScript((d) => (window.__entries = d), data),
  });
  await setAnswers(page, { list_entries_filtered: entryList, ...BROWSE_TABLE, ...table });
  await clearCalls(page);
  if (before) await before(page);
  if (enter) await page.click('.header .icon-btn[title="最大化（分类浏览）"]');
  await page.waitForSelector('.browse-view');
  if (wait) {
    await page.waitForFunction(() => window.__fake.calls.some((c) => c.includes('"list_entries_filtered"')));
    await page.waitForFunction(() => !document.querySelector('.main-area .loading'));
  }
  return page;
}

/** Program commands only (no window operations, no start-up calls). */
export const CMDS = (c) => !c.cmd.startsWith('plugin:') && !['__ready', '__theme', 'get_settings', 'get_window_state'].includes(c.cmd);

export async function cmdTexts(page, filter = CMDS) {
  return (await calls(page, filter)).map((c) => c.text);
}

export const toastText = (page) => page.evaluate(() => document.querySelector('.toast')?.textContent ?? null);
export const mainText = (page) => page.evaluate(() => document.querySelector('.main-area').textContent);
export const itemTitles = (page) =>
  page.$$eval('.main-area .result-item .result-title', (ts) => ts.map((t) => t.children[1]?.textContent ?? ''));
export const pagerText = (page) =>
  page.evaluate(() => {
    const p = document.querySelector('.main-area .pager');
    if (!p) return null;
    const [prev, hint, next] = p.children;
    return `${prev.disabled ? '-' : '<'} ${hint.textContent} ${next.disabled ? '-' : '>'}`;
  });
export const treeRow = (page, text) => page.locator('.tree-item', { has: page.locator(`.txt:text-is("${text}")`) });
export const activeRows = (page) => page.$$eval('.tree-item.active .txt', (ts) => ts.map((t) => t.textContent));
export { clearCalls };
