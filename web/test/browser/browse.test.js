import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, setAnswers, settle, emit, flush, entry } from './harness.js';
import {
  T0,
  STATS,
  openBrowse,
  entries,
  cmdTexts,
  clearCalls,
  toastText,
  mainText,
  itemTitles,
  pagerText,
  treeRow,
  activeRows,
} from './browse-fixture.js';
import { DURING_STORE, runDuringStore } from './box-store-cases.js';

let suite;
before(async () => (suite = await startSuite()));
after(() => suite?.stop());

const LIST = (args) => JSON.stringify({ cmd: 'list_entries_filtered', args });
const counts = (page) =>
  page.$$eval('.tree-item', (rows) => rows.map((r) => `${r.querySelector('.txt').textContent}:${r.querySelector('.tree-count')?.textContent ?? ''}`));
const waitIdle = (page) => page.waitForFunction(() => !document.querySelector('.main-area .loading'));

test('opening: stats, today count, summaries, then reminders and the first page; the clock and counts fill in', async () => {
  const page = await openBrowse(suite, {
    table: { get_tree_stats: { defer: true }, list_summaries: { defer: true }, list_entries_filtered: { defer: true } },
    clock: { time: T0 },
    wait: false,
  });
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  assert.ok((await counts(page)).slice(0, 11).every((c) => c.endsWith(':0')));
  assert.equal(await page.textContent('.status-line .clock'), '');
  assert.equal(await page.textContent('.status-line .today-count'), '今日收集 0 条');
  assert.equal(await mainText(page), 'AI 回答该分类下暂无条目');
  await settle(page, 'get_tree_stats', { value: STATS });
  await page.waitForFunction(() => window.__fake.pending.some((p) => p.cmd === 'list_summaries'));
  await settle(page, 'list_summaries', { value: [] });
  await page.waitForFunction(() => window.__fake.pending.some((p) => p.cmd === 'list_entries_filtered'));
  assert.equal(await page.textContent('.main-area .loading'), '加载中…');
  await settle(page, 'list_entries_filtered', { value: { entries: [entry(2), entry(1)], total: 2 } });
  await page.waitForSelector('.main-area .result-item');
  assert.deepEqual(await cmdTexts(page), [
    '{"cmd":"get_tree_stats","args":{}}',
    '{"cmd":"count_today_entries","args":{}}',
    '{"cmd":"list_summaries","args":{}}',
    '{"cmd":"list_reminders","args":{}}',
    LIST({ limit: 20, offset: 0 }),
    '{"cmd":"count_today_entries","args":{}}',
  ]);
  assert.deepEqual((await counts(page)).slice(0, 12), [
    '全部条目:52', '灵感:4', '代码:45', '文章:0', '链接:0', '待办:0', '其他:0', '剪贴板:40', '灵感:12', '每日汇总:0', '每周汇总:0', '新建任务:',
  ]);
  assert.deepEqual(await page.$$eval('.tree-icon', (i) => i.slice(0, 10).map((e) => e.textContent)), ['▤', '💡', '💻', '📄', '🔗', '✅', '📦', '📋', '\u270F\uFE0F', '📅']);
  assert.deepEqual(await activeRows(page), ['全部条目']);
  assert.match(await page.textContent('.status-line .clock'), /^2025-03-07 09:00:0\d$/);
  assert.equal(await page.textContent('.status-line .today-count'), '今日收集 3 条');

  // The clock ticks every second; the count is asked every 30 s and a failure is silent.
  await page.clock.pauseAt(new Date(T0.getTime() + 20_000));
  await clearCalls(page);
  await setAnswers(page, { count_today_entries: { error: 'db' } });
  await page.clock.runFor(1000);
  assert.match(await page.textContent('.status-line .clock'), /^2025-03-07 09:00:2[01]$/);
  await page.clock.runFor(29_000);
  assert.deepEqual(await cmdTexts(page), ['{"cmd":"count_today_entries","args":{}}']);
  assert.equal(await page.textContent('.status-line .today-count'), '今日收集 3 条');
  assert.equal(await toastText(page), null);
  await page.context().close();
});

test('leaving and coming back three times leaves one count timer and one listener per event', async () => {
  const page = await openBrowse(suite, { clock: { time: T0 } });
  for (let i = 0; i < 3; i++) {
    await page.click('.sidebar-footer button:text("⚙ 设置")');
    await page.waitForSelector('.settings-form');
    await page.click('button:text("← 返回分类浏览")');
    await page.waitForSelector('.browse-view .main-area .results');
  }
  await page.clock.pauseAt(new Date(T0.getTime() + 60_000));
  await clearCalls(page);
  await page.clock.runFor(30_000);
  await emit(page, 'reminder-fired', 7);
  await flush(page);
  assert.deepEqual(await cmdTexts(page), ['{"cmd":"count_today_entries","args":{}}', '{"cmd":"list_reminders","args":{}}']);
  await page.context().close();

  // Removed while waiting for the statistics: the rest of the opening never runs.
  const early = await openBrowse(suite, { table: { get_tree_stats: { defer: true } }, clock: { time: T0 }, wait: false });
  await early.waitForFunction(() => window.__fake.pending.length === 1);
  await early.click('.sidebar-footer button:text("关于")');
  await early.waitForSelector('.about');
  await settle(early, 'get_tree_stats', { value: {} });
  await early.clock.runFor(60_000);
  await emit(early, 'reminder-fired', 1);
  await flush(early);
  assert.deepEqual(
    (await cmdTexts(early)).filter((t) => !t.includes('plugin:app')),
    ['{"cmd":"get_tree_stats","args":{}}'],
  );
  await early.context().close();
});

test('nodes and the pager: filters per node, 45 entries in three pages, one load per tree click', async () => {
  const data = [
    ...entries(45, { category: '代码', source: 'clipboard' }, 100),
    ...entries(21, { category: '灵感', source: 'manual' }, 50),
    ...entries(20, { category: '文章', source: 'clipboard' }, 20),
  ];
  const page = await openBrowse(suite, { data });
  const table = [
    ['代码', 0, { category: '代码', limit: 20, offset: 0 }, '- 1 / 3（共 45 条） >'],
    ['灵感', 1, { source: 'manual', limit: 20, offset: 0 }, '- 1 / 2（共 21 条） >'],
    ['文章', 0, { category: '文章', limit: 20, offset: 0 }, null],
  ];
  for (const [text, nth, args, pager] of table) {
    await clearCalls(page);
    await treeRow(page, text).nth(nth).click();
    await waitIdle(page);
    assert.deepEqual(await cmdTexts(page), [LIST(args)], text);
    assert.equal(await pagerText(page), pager, text);
  }

  await treeRow(page, '代码').click();
  await page.waitForSelector('.pager');
  await clearCalls(page);
  await page.click('.pager button:text("下一页 ›")');
  await page.waitForFunction(() => document.querySelector('.pager .hint')?.textContent.startsWith('2 /'));
  await page.click('.pager button:text("下一页 ›")');
  await page.waitForFunction(() => document.querySelector('.pager .hint')?.textContent.startsWith('3 /'));
  assert.deepEqual(await cmdTexts(page), [LIST({ category: '代码', limit: 20, offset: 20 }), LIST({ category: '代码', limit: 20, offset: 40 })]);
  assert.equal(await pagerText(page), '< 3 / 3（共 45 条） -');
  assert.equal((await itemTitles(page)).length, 5);

  // Opening an entry fetches nothing; back shows the same page without a reload.
  await clearCalls(page);
  await page.click('.main-area .result-item');
  await page.waitForSelector('.detail');
  await page.click('.detail button:text("返回")');
  await page.waitForSelector('.pager');
  assert.equal(await pagerText(page), '< 3 / 3（共 45 条） -');
  // A tree click from page 3 loads exactly once.
  await treeRow(page, '全部条目').click();
  await waitIdle(page);
  await flush(page);
  assert.deepEqual(await cmdTexts(page), [LIST({ limit: 20, offset: 0 })]);
  await page.context().close();
});

test('entry items: badges, title fallback, tags as stored, preview cut at 180; saving returns to page 1', async () => {
  const long = 'x'.repeat(200);
  const data = [
    entry(3, { title: '<b>标题</b>', category: '代码', tags: '["a"]', cleanContent: '干净', source: 'clipboard' }),
    entry(2, { rawContent: 'r'.repeat(41), tags: '[]', source: 'manual' }),
    entry(1, { rawContent: long, cleanContent: '' }),
  ];
  const page = await openBrowse(suite, { data, table: { update_entry: { value: null } } });
  const items = await page.$$eval('.main-area .result-item', (els) =>
    els.map((e) => ({
      badges: [...e.querySelectorAll('.badge')].map((b) => `${b.className}:${b.textContent}`),
      title: e.querySelector('.result-title').children[1].textContent,
      meta: [...e.querySelectorAll('.result-meta span')].map((s) => s.textContent),
      preview: e.querySelector('.result-preview').textContent,
    })),
  );
  assert.deepEqual(items, [
    { badges: ['badge clipboard:剪贴板', 'badge:代码'], title: '<b>标题</b>', meta: ['2025-03-07 09:05', '["a"]'], preview: '干净' },
    { badges: ['badge manual:灵感'], title: 'r'.repeat(40) + '…', meta: ['2025-03-07 09:05', '[]'], preview: 'r'.repeat(41) },
    { badges: ['badge manual:灵感'], title: 'x'.repeat(40) + '…', meta: ['2025-03-07 09:05'], preview: 'x'.repeat(180) + '…' },
  ]);
  assert.equal(await page.$$eval('.main-area b', (b) => b.length), 0);

  await page.fill('.entry-search', 'r');
  await page.waitForFunction(() => document.querySelectorAll('.main-area .result-item').length === 1);
  await page.click('.main-area .result-item');
  await clearCalls(page);
  await page.click('.detail button:text("保存")');
  await page.waitForFunction(() => !document.querySelector('.detail'));
  await waitIdle(page);
  assert.deepEqual(await cmdTexts(page), [
    '{"cmd":"update_entry","args":{"id":2,"title":"","category":"","tags":""}}',
    LIST({ query: 'r', limit: 20, offset: 0 }),
  ]);
  assert.equal(await page.inputValue('.entry-search'), 'r');
  await page.context().close();
});

test('in-node search: debounced from page 1 with the node filter; blanks, clear, Enter, pager with typed text', async () => {
  const data = entries(45, { category: '代码' }, 100);
  const page = await openBrowse(suite, { data, clock: { time: T0 } });
  await treeRow(page, '代码').click();
  await page.waitForSelector('.pager');
  await page.click('.pager button:text("下一页 ›")');
  await page.waitForFunction(() => document.querySelector('.pager .hint')?.textContent.startsWith('2 /'));
  await page.clock.pauseAt(new Date(T0.getTime() + 20_000));
  await clearCalls(page);
  await page.focus('.entry-search');
  for (const ch of '条目9') {
    await page.keyboard.type(ch);
    await page.clock.runFor(200);
  }
  assert.deepEqual(await cmdTexts(page), []);
  await page.clock.runFor(50);
  await waitIdle(page);
  assert.deepEqual(await cmdTexts(page), [LIST({ category: '代码', query: '条目9', limit: 20, offset: 0 })]);
  assert.equal(await pagerText(page), null);

  // Enter does nothing here; blanks are sent as typed, show "✕", and start no fallback.
  await clearCalls(page);
  await page.press('.entry-search', 'Enter');
  await page.fill('.entry-search', '  ');
  await page.clock.runFor(250);
  await waitIdle(page);
  assert.deepEqual(await cmdTexts(page), [LIST({ category: '代码', query: '  ', limit: 20, offset: 0 })]);
  assert.equal(await page.$eval('.entry-search-row .icon-btn', (b) => `${b.textContent}|${b.title}`), '✕|清除搜索');

  // "✕" reloads without the query key.
  await clearCalls(page);
  await page.click('.entry-search-row .icon-btn');
  await waitIdle(page);
  assert.deepEqual(await cmdTexts(page), [LIST({ category: '代码', limit: 20, offset: 0 })]);
  assert.equal(await page.$('.entry-search-row .icon-btn'), null);

  // A pager click with typed but not yet searched text loads that page with the text.
  await page.fill('.entry-search', '条目');
  await clearCalls(page);
  await page.click('.pager button:text("下一页 ›")');
  await flush(page);
  await waitIdle(page);
  assert.deepEqual(await cmdTexts(page), [LIST({ category: '代码', query: '条目', limit: 20, offset: 20 })]);
  await page.clock.runFor(250);
  await waitIdle(page);
  assert.deepEqual((await cmdTexts(page, 'list_entries_filtered')).slice(1), [LIST({ category: '代码', query: '条目', limit: 20, offset: 0 })]);
  await page.context().close();
});

test('an overtaken page load never overwrites the newer page', async () => {
  const page = await openBrowse(suite, { data: entries(3) });
  await setAnswers(page, { list_entries_filtered: { defer: true } });
  await treeRow(page, '代码').click();
  await treeRow(page, '文章').click();
  await page.waitForFunction(() => window.__fake.pending.length === 2);
  await page.evaluate(() => window.__fake.pending[1].resolve({ entries: [{ id: 2, rawContent: '新', title: '文章页', source: 'clipboard', createdAt: '2025-03-07 09:00:00' }], total: 1 }));
  await page.waitForSelector('.main-area .result-item');
  await page.evaluate(() => window.__fake.pending[0].resolve({ entries: [{ id: 1, rawContent: '旧', title: '代码页', source: 'clipboard', createdAt: '2025-03-07 09:00:00' }], total: 1 }));
  await flush(page);
  assert.deepEqual(await itemTitles(page), ['文章页']);
  assert.deepEqual(await activeRows(page), ['文章']);
  // An overtaken load that the native side ends with an error is dropped just as silently.
  await treeRow(page, '链接').click();
  await treeRow(page, '待办').click();
  await page.waitForFunction(() => window.__fake.pending.length === 4);
  await page.evaluate(() => window.__fake.pending[3].resolve({ entries: [], total: 0 }));
  await page.evaluate(() => window.__fake.pending[2].reject('superseded by a newer request'));
  await flush(page);
  assert.equal(await toastText(page), null);
  assert.deepEqual(await activeRows(page), ['待办']);
  await page.context().close();
});

test('AI fallback: terms searched one by one over all entries, merged by id, answered over entryToHit', async () => {
  const e41 = entry(41, { rawContent: 'a'.repeat(41), cleanContent: null, category: null, tags: null, source: 'clipboard' });
  const e5 = entry(5, { title: 'T5', rawContent: 'raw5', cleanContent: 'clean5', category: '代码', tags: '["x"]' });
  const page = await openBrowse(suite, {
    data: entries(3, { category: '代码' }),
    table: { ai_search_terms: { defer: true }, ai_answer: { defer: true } },
  });
  await treeRow(page, '代码').click();
  await waitIdle(page);
  await setAnswers(page, { list_entries_filtered: (a) => (a.limit === 5 ? { defer: true } : { value: { entries: [], total: 0 } }) });
  await clearCalls(page);
  await page.fill('.entry-search', ' foo ');
  await page.waitForFunction(() => window.__fake.pending.some((p) => p.cmd === 'ai_search_terms'));
  assert.equal(await page.textContent('.main-area .ai-answer'), '直接搜索未命中，AI 正在提取关键词重新搜索…');
  assert.equal(await page.textContent('.main-area .loading'), 'AI 搜索中…');
  await settle(page, 'ai_search_terms', { value: ['t1', 't2'] });
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  await settle(page, 'list_entries_filtered', { value: { entries: [e41, e5], total: 2 } });
  await page.waitForFunction(() => window.__fake.pending.some((p) => p.args.query === 't2'));
  await settle(page, 'list_entries_filtered', { value: { entries: [e5, entry(6)], total: 2 } });
  await page.waitForFunction(() => window.__fake.pending.some((p) => p.cmd === 'ai_answer'));
  assert.equal(await page.textContent('.main-area .loading'), 'AI 搜索中…');
  assert.equal(await page.textContent('.entry-search-row .primary'), '思考中…');
  await settle(page, 'ai_answer', { value: '答：<img src=x onerror=alert(1)>\n第二行' });
  await page.waitForSelector('.main-area .result-item');

  const hit41 = { docType: 'entry', docId: '41', title: 'a'.repeat(40), content: 'a'.repeat(41), category: '', tags: '', source: 'clipboard', createdAt: '2025-03-07 09:05:01', rank: 0 };
  const hit5 = { docType: 'entry', docId: '5', title: 'T5', content: 'clean5', category: '代码', tags: '["x"]', source: 'manual', createdAt: '2025-03-07 09:05:01', rank: 0 };
  const hit6 = { docType: 'entry', docId: '6', title: '原文6', content: '原文6', category: '', tags: '', source: 'manual', createdAt: '2025-03-07 09:05:01', rank: 0 };
  assert.deepEqual(await cmdTexts(page), [
    LIST({ category: '代码', query: ' foo ', limit: 20, offset: 0 }),
    '{"cmd":"ai_search_terms","args":{"query":"foo"}}',
    LIST({ query: 't1', limit: 5, offset: 0 }),
    LIST({ query: 't2', limit: 5, offset: 0 }),
    JSON.stringify({ cmd: 'ai_answer', args: { query: 'foo', hits: [hit41, hit5, hit6] } }),
  ]);
  assert.equal((await itemTitles(page)).length, 3);
  assert.equal(await page.$eval('.main-area .ai-answer', (e) => e.innerHTML), '答：&lt;img src=x onerror=alert(1)&gt;\n第二行');
  assert.equal(await pagerText(page), null);

  // Typing on: the answer goes at the first keystroke.
  await page.type('.entry-search', 'x');
  assert.equal(await page.$('.main-area .ai-answer'), null);
  await page.context().close();
});

test('AI fallback: typing on drops it; failures toast and leave the list empty', async () => {
  const page = await openBrowse(suite, { table: { ai_search_terms: { defer: true } } });
  await page.fill('.entry-search', 'foo');
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  await page.fill('.entry-search', 'fo');
  await settle(page, 'ai_search_terms', { value: ['t'] });
  await page.waitForFunction(() => window.__fake.pending.length === 1); // the newer search's own fallback
  await settle(page, 'ai_search_terms', { error: '未配置 API Key，无法使用 AI 搜索' });
  await page.waitForSelector('.toast');
  assert.equal(await toastText(page), 'AI 搜索失败：未配置 API Key，无法使用 AI 搜索');
  assert.equal(await mainText(page), 'AI 回答✕没有匹配的条目');
  const sent = await cmdTexts(page, (c) => c.cmd === 'list_entries_filtered' && c.args.limit === 5);
  assert.deepEqual(sent, [], 'the dropped fallback searched no terms');
  await page.context().close();
});

test('an overtaken AI fallback lists no further term, which would interrupt the newer listing', async () => {
  const page = await openBrowse(suite, { table: { ai_search_terms: { defer: true } } });
  await setAnswers(page, { list_entries_filtered: { defer: true } });
  await clearCalls(page);
  await page.fill('.entry-search', 'foo');
  await page.waitForFunction(() => window.__fake.pending.some((p) => p.cmd === 'list_entries_filtered'));
  await settle(page, 'list_entries_filtered', { value: { entries: [], total: 0 } });
  await page.waitForFunction(() => window.__fake.pending.some((p) => p.cmd === 'ai_search_terms'));
  await settle(page, 'ai_search_terms', { value: ['t1', 't2'] });
  await page.waitForFunction(() => window.__fake.pending.some((p) => p.args.query === 't1'));
  await page.fill('.entry-search', 'fo');
  await page.waitForFunction(() => window.__fake.pending.some((p) => p.args.query === 'fo'));
  // The older term listing had finished: the fallback, overtaken, must not go on to 't2'.
  await settle(page, 'list_entries_filtered', { value: { entries: [entry(7)], total: 1 } });
  await flush(page);
  await settle(page, 'list_entries_filtered', { value: { entries: [entry(8, { title: 'for fo' })], total: 1 } });
  await page.waitForFunction(() => document.querySelectorAll('.main-area .result-item').length === 1);
  const queries = (await cmdTexts(page, (c) => c.cmd === 'list_entries_filtered')).map((t) => JSON.parse(t).args.query);
  assert.deepEqual(queries, ['foo', 't1', 'fo']);
  assert.deepEqual(await itemTitles(page), ['for fo']);
  assert.equal(await toastText(page), null);
  await page.context().close();
});

test('answer on request: over the first 10 entries of the page shown; failure toasts', async () => {
  const data = entries(12, { category: '代码' });
  const page = await openBrowse(suite, { data, table: { ai_answer: { defer: true } } });
  const button = () => page.$eval('.entry-search-row .primary', (b) => [b.textContent, b.disabled]);
  assert.deepEqual(await button(), ['AI 回答', true]);
  await page.fill('.entry-search', '条目 ');
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.includes('"query":"条目 "')));
  await waitIdle(page);
  await clearCalls(page);
  await page.click('.entry-search-row .primary');
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  assert.equal(await page.textContent('.main-area .ai-answer'), '正在基于当前节点内命中的结果生成回答…');
  assert.deepEqual(await button(), ['思考中…', true]);
  const sent = JSON.parse((await cmdTexts(page, 'ai_answer'))[0]);
  assert.equal(sent.args.query, '条目 ');
  assert.deepEqual(sent.args.hits.map((h) => h.docId), ['12', '11', '10', '9', '8', '7', '6', '5', '4', '3']);
  await settle(page, 'ai_answer', { error: '未配置 API Key，无法使用 AI 回答' });
  await page.waitForSelector('.toast');
  assert.equal(await toastText(page), 'AI 回答失败：未配置 API Key，无法使用 AI 回答');
  assert.equal(await page.$('.main-area .ai-answer'), null);
  assert.deepEqual(await button(), ['AI 回答', false]);
  await page.context().close();
});

test('an emoji at the 40-unit cut of an untitled entry: whole characters in the list and in the hits for ai_answer', async () => {
  const a39 = 'a'.repeat(39);
  const data = [
    entry(3, { rawContent: a39 + '😀 after the cut' }),
    entry(2, { rawContent: '😀'.repeat(25) }),
    entry(1, { rawContent: 'b'.repeat(38) + '😀😀' }),
  ];
  const page = await openBrowse(suite, { data, table: { ai_answer: { value: '答' } } });
  await page.fill('.entry-search', '😀');
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.includes('"query":"😀"')));
  await waitIdle(page);
  assert.deepEqual(await itemTitles(page), [a39 + '…', '😀'.repeat(20) + '…', 'b'.repeat(38) + '😀…']);
  await clearCalls(page);
  await page.click('.entry-search-row .primary');
  await page.waitForFunction(() => document.querySelector('.main-area .ai-answer')?.textContent === '答');
  const [text] = await cmdTexts(page, 'ai_answer');
  assert.ok(text.isWellFormed() && !/\\ud[89a-f]/i.test(text), `the message holds half a pair: ${text}`);
  assert.deepEqual(JSON.parse(text).args.hits.map((h) => h.title), [a39, '😀'.repeat(20), 'b'.repeat(38) + '😀']);
  await page.context().close();
});

test('inspiration box: only on the two nodes; add then categorise; duplicates keep the text', async () => {
  const page = await openBrowse(suite, { table: { add_entry: { value: entry(99) } } });
  const rows = [
    ['全部条目', 0, false],
    ['灵感', 0, true],
    ['代码', 0, false],
    ['灵感', 1, true],
  ];
  for (const [text, nth, shown] of rows) {
    await treeRow(page, text).nth(nth).click();
    await waitIdle(page);
    assert.equal((await page.$('.inspiration-input')) !== null, shown, `${text} ${nth}`);
  }
  assert.equal(await page.getAttribute('.inspiration-input', 'placeholder'), '记录一条灵感，回车添加…');
  assert.equal(await page.$eval('.inspiration-row .primary', (b) => `${b.textContent}|${b.disabled}`), '添加灵感|true');

  // Blank, and Enter that commits a composition: nothing is sent.
  await clearCalls(page);
  await page.fill('.inspiration-input', '   ');
  await page.press('.inspiration-input', 'Enter');
  await page.fill('.inspiration-input', '想法');
  await page.evaluate(() =>
    document.querySelector('.inspiration-input').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, bubbles: true })),
  );
  await flush(page);
  assert.deepEqual(await cmdTexts(page), []);

  await page.press('.inspiration-input', 'Enter');
  await page.waitForSelector('.toast');
  await waitIdle(page);
  assert.equal(await toastText(page), '已添加灵感');
  assert.equal(await page.inputValue('.inspiration-input'), '');
  const sent = await cmdTexts(page);
  assert.deepEqual(sent.slice(0, 2), [
    '{"cmd":"add_entry","args":{"content":"想法"}}',
    '{"cmd":"update_entry","args":{"id":99,"title":"","category":"灵感","tags":""}}',
  ]);
  assert.deepEqual(sent.slice(2).sort(), ['{"cmd":"count_today_entries","args":{}}', '{"cmd":"get_tree_stats","args":{}}', LIST({ source: 'manual', limit: 20, offset: 0 })].sort());

  for (const [answers, shown] of [
    [{ add_entry: { error: '重复内容，今天已记录过' } }, '重复内容，今天已记录过'],
    [{ add_entry: { value: entry(100) }, update_entry: { error: '未知分类：灵感' } }, '未知分类：灵感'],
  ]) {
    await setAnswers(page, answers);
    await page.fill('.inspiration-input', ' 想法 ');
    await page.click('.inspiration-row .primary');
    await page.waitForFunction((t) => document.querySelector('.toast')?.textContent === t, shown);
    assert.equal(await page.inputValue('.inspiration-input'), ' 想法 ');
  }
  await page.context().close();
});

test('reminders request: at opening and while open, the view ends on the new-reminder form', async () => {
  const page = await openBrowse(suite, { data: entries(2), before: (p) => emit(p, 'show-reminders'), enter: false, wait: false });
  await page.waitForSelector('.reminder-form');
  assert.ok((await cmdTexts(page)).includes(LIST({ limit: 20, offset: 0 })));
  assert.deepEqual(await activeRows(page), ['新建任务']);

  await treeRow(page, '全部条目').click();
  await waitIdle(page);
  await page.click('.main-area .result-item');
  await page.waitForSelector('.detail');
  await emit(page, 'show-reminders');
  await page.waitForSelector('.reminder-form');
  await page.context().close();
});

test('the keyboard reaches every tree row: Tab focuses it with the focus ring, Enter and Space open it', async () => {
  const page = await openBrowse(suite, { data: entries(3, { category: '代码' }) });
  const rows = await page.$$eval('.tree-item', (rs) => rs.map((r) => `${r.querySelector('.txt').textContent}|${r.getAttribute('role')}|${r.tabIndex}`));
  assert.equal(rows.length, 14);
  for (const row of rows) assert.match(row, /\|button\|0$/, row);

  /** Tabs forward until the row with this text has the focus. */
  const tabTo = async (text) => {
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press('Tab');
      if (await page.evaluate((t) => document.activeElement?.querySelector?.(':scope > .tree-label .txt')?.textContent === t, text)) return;
    }
    throw new Error(`Tab never reached ${text}`);
  };
  const ring = () => page.evaluate(() => {
    const s = getComputedStyle(document.activeElement);
    return `${s.outlineStyle} ${s.outlineWidth} ${s.outlineColor}`;
  });
  const cases = [
    ['代码', 'Enter', () => page.waitForFunction(() => window.__fake.calls.some((c) => c.includes('"category":"代码"')))],
    ['剪贴板', ' ', () => page.waitForFunction(() => window.__fake.calls.some((c) => c.includes('"source":"clipboard"')))],
    ['每周汇总', 'Enter', () => page.waitForFunction(() => document.querySelector('.main-area .empty')?.textContent === '暂无每周汇总')],
    ['新建任务', ' ', () => page.waitForSelector('.main-area .reminder-form')],
    ['一次性任务', 'Enter', () => page.waitForFunction(() => document.querySelector('.main-area .empty')?.textContent.startsWith('暂无一次性任务'))],
  ];
  for (const [text, key, opened] of cases) {
    await page.focus('.header .icon-btn');
    await tabTo(text);
    assert.equal(await ring(), 'solid 2px rgb(255, 234, 0)', text);
    await page.keyboard.press(key === ' ' ? 'Space' : key);
    await opened();
    assert.deepEqual(await activeRows(page), [text], text);
  }

  // Enter on the regenerate button inside the daily row regenerates without opening the list.
  await setAnswers(page, { rerun_summary: { defer: true } });
  await page.focus('.tree-item .regenerate');
  await clearCalls(page);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.__fake.pending.some((p) => p.cmd === 'rerun_summary'));
  assert.deepEqual(await activeRows(page), ['一次性任务']);
  await page.context().close();
});

const INSPIRATION_BOX = {
  open: async () => {
    const page = await openBrowse(suite, { table: { add_entry: { defer: true } } });
    await treeRow(page, '灵感').first().click();
    await waitIdle(page);
    return page;
  },
  input: '.inspiration-input',
  button: '.inspiration-row .primary',
  key: 'Enter',
  stored: '已添加灵感',
  failed: (error) => error,
  categorises: true,
};

for (const c of DURING_STORE) {
  test(`inspiration box during a store: ${c.name}`, () => runDuringStore(INSPIRATION_BOX, c));
}

test('while the window is hidden the clock and the today count stop; shown again they catch up at once', async () => {
  const page = await openBrowse(suite, {
    clock: { time: T0 },
    before: (p) =>
      p.evaluate(() => {
        window.__shown = 'visible';
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => window.__shown });
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => window.__shown === 'hidden' });
      }),
  });
  const setShown = (state) =>
    page.evaluate((s) => {
      window.__shown = s;
      document.dispatchEvent(new Event('visibilitychange'));
    }, state);
  const clock = () => page.textContent('.status-line .clock');
  await page.clock.pauseAt(new Date(T0.getTime() + 10_000));
  await clearCalls(page);
  await setShown('hidden');
  const frozen = await clock();
  await page.evaluate(() => {
    window.__mutations = 0;
    new MutationObserver((m) => (window.__mutations += m.length)).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  });
  await page.clock.runFor(120_000);
  assert.deepEqual(await cmdTexts(page), [], 'no count while hidden');
  assert.equal(await clock(), frozen);
  assert.equal(await page.evaluate(() => window.__mutations), 0, 'nothing re-renders while hidden');

  await setShown('visible');
  await flush(page);
  assert.equal(await clock(), '2025-03-07 09:02:10');
  assert.deepEqual(await cmdTexts(page), ['{"cmd":"count_today_entries","args":{}}']);
  await page.clock.runFor(1000);
  assert.equal(await clock(), '2025-03-07 09:02:11');
  await page.clock.runFor(29_000);
  assert.deepEqual(await cmdTexts(page), ['{"cmd":"count_today_entries","args":{}}', '{"cmd":"count_today_entries","args":{}}']);
  await page.context().close();
});
