import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, setAnswers, settle, emit, flush } from './harness.js';
import { T0, openBrowse, entries, cmdTexts, clearCalls, toastText, itemTitles, pagerText, treeRow, activeRows } from './browse-fixture.js';

let suite;
before(async () => (suite = await startSuite()));
after(() => suite?.stop());

const summary = (date, fields = {}) => ({
  date,
  content: `# ${date}\n- 条目`,
  markdownPath: `/home/u/文档/Korvane/daily/${date}.md`,
  status: 'done',
  createdAt: `${date.slice(0, 4)}-03-07 00:15:02`,
  ...fields,
});
const dailyKeys = (n) => Array.from({ length: n }, (_, i) => `2025-01-${String(45 - i).padStart(2, '0')}`);
const treeCount = (page, text) => treeRow(page, text).locator('.tree-count').textContent();
const regenButton = (page) => page.$eval('.tree-item .regenerate', (b) => ({ text: b.textContent, title: b.title, disabled: b.disabled, spinner: !!b.querySelector('.spinner') }));
const toasts = (page) =>
  page.evaluate(() => {
    window.__toasts ??= [];
    return window.__toasts;
  });
/** Records every toast text the page shows from now on. */
async function recordToasts(page) {
  await page.evaluate(() => {
    window.__toasts = [];
    new MutationObserver(() => {
      const t = document.querySelector('.toast')?.textContent;
      if (t && window.__toasts.at(-1) !== t) window.__toasts.push(t);
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
}

test('tree and lists: the key rule splits the kinds; items, empty texts and paging', async () => {
  const list = [...dailyKeys(45).map((k) => summary(k)), summary('2024-W5'), summary('2024-W05', { content: 'w'.repeat(170) })];
  const page = await openBrowse(suite, { table: { list_summaries: { value: list } } });
  assert.equal(await treeCount(page, '每日汇总'), '46');
  assert.equal(await treeCount(page, '每周汇总'), '1');
  assert.equal(await page.getAttribute('.tree-item .regenerate', 'title'), '重新生成今天汇总');

  await clearCalls(page);
  await treeRow(page, '每周汇总').click();
  const item = await page.$eval('.main-area .result-item', (e) => ({
    badge: e.querySelector('.badge.summary').textContent,
    title: e.querySelector('.result-title').children[1].textContent,
    meta: e.querySelector('.result-meta').textContent,
    preview: e.querySelector('.result-preview').textContent,
  }));
  assert.deepEqual(item, { badge: '每周', title: '每周汇总 2024-W05', meta: '生成于 2024-03-07 00:15', preview: 'w'.repeat(160) + '…' });
  assert.deepEqual(await activeRows(page), ['每周汇总']);

  await treeRow(page, '每日汇总').click();
  assert.equal(await pagerText(page), '- 1 / 3（共 46 条） >');
  await page.click('.pager button:text("下一页 ›")');
  await page.click('.pager button:text("下一页 ›")');
  assert.deepEqual(await itemTitles(page), ['每日汇总 2025-01-05', '每日汇总 2025-01-04', '每日汇总 2025-01-03', '每日汇总 2025-01-02', '每日汇总 2025-01-01', '每日汇总 2024-W5']);
  await treeRow(page, '每周汇总').click();
  await treeRow(page, '每日汇总').click();
  assert.equal(await pagerText(page), '- 1 / 3（共 46 条） >');
  assert.deepEqual(await cmdTexts(page), [], 'lists show what was loaded; no refetch');
  await page.context().close();

  const empty = await openBrowse(suite, { table: { list_summaries: { error: 'db gone' } } });
  assert.equal(await treeCount(empty, '每日汇总'), '0');
  assert.equal(await treeCount(empty, '每周汇总'), '0');
  for (const [row, text] of [['每日汇总', '暂无每日汇总'], ['每周汇总', '暂无每周汇总']]) {
    await treeRow(empty, row).click();
    assert.equal(await empty.textContent('.main-area .empty'), text);
  }
  await empty.context().close();
});

test('a failed summary list at opening toasts with its prefix', async () => {
  const page = await openBrowse(suite, { table: { list_summaries: { error: 'db gone' } } });
  await page.waitForSelector('.toast');
  assert.equal(await toastText(page), '读取汇总列表失败：db gone');
  await page.context().close();
});

test('opening a summary: always fetched; the old list shows meanwhile; rendered safely; failure toasts', async () => {
  const hostile = '# 标题 <script>window.__pwned=1</script>\n> 引用\n[站点](https://a.example/?x=1&y=2)\n[坏](javascript:window.__pwned=2)';
  const page = await openBrowse(suite, {
    data: entries(2),
    table: { list_summaries: { value: [summary('2025-03-06')] }, get_summary: { defer: true } },
  });
  await treeRow(page, '每日汇总').click();
  await clearCalls(page);
  await page.click('.main-area .result-item');
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  assert.deepEqual(await cmdTexts(page), ['{"cmd":"get_summary","args":{"date":"2025-03-06"}}']);
  assert.deepEqual(await itemTitles(page), ['条目2', '条目1'], 'the entry list last loaded');
  assert.deepEqual(await activeRows(page), ['每日汇总']);
  // Its search box loads nothing while a summary key is selected.
  await page.fill('.entry-search', 'x');
  await page.waitForTimeout(400);
  await settle(page, 'get_summary', { value: summary('2025-03-06', { content: hostile, markdownPath: '/tmp/<b>p</b>.md' }) });
  await page.waitForSelector('.summary-content');
  assert.deepEqual(await cmdTexts(page), ['{"cmd":"get_summary","args":{"date":"2025-03-06"}}']);

  assert.equal(await page.textContent('.main-area strong'), '每日汇总 2025-03-06');
  assert.equal(await page.textContent('.main-area .hint'), '/tmp/<b>p</b>.md');
  assert.equal(
    await page.$eval('.summary-content', (e) => e.innerHTML),
    '<h1>标题 &lt;script&gt;window.__pwned=1&lt;/script&gt;</h1>\n<p>&gt; 引用</p>\n' +
      '<p><a href="https://a.example/?x=1&amp;y=2" target="_blank" rel="noreferrer">站点</a></p>\n<p>[坏](javascript:window.__pwned=2)</p>',
  );
  assert.equal(await page.evaluate(() => window.__pwned ?? null), null);

  // A link goes to the default browser through open_url; the page stays.
  const url = page.url();
  await clearCalls(page);
  await page.click('.summary-content a');
  await page.click('.summary-content a', { button: 'middle' });
  await flush(page);
  assert.equal(page.url(), url);
  assert.equal(page.context().pages().length, 1);
  assert.deepEqual(await cmdTexts(page), ['{"cmd":"open_url","args":{"url":"https://a.example/?x=1&y=2"}}']);
  await setAnswers(page, { open_url: { error: '无法启动浏览器' } });
  await page.click('.summary-content a');
  await page.waitForSelector('.toast');
  assert.equal(await toastText(page), '无法启动浏览器');

  await setAnswers(page, { get_summary: { error: '该日期还没有汇总' } });
  await treeRow(page, '每日汇总').click();
  await page.click('.main-area .result-item');
  await page.waitForFunction(() => document.querySelector('.toast')?.textContent === '读取汇总失败：该日期还没有汇总');
  assert.equal(await page.$('.summary-content'), null);
  await page.context().close();
});

test('regenerate from the tree: today, a spinner, the toasts, reloads; the open summary follows', async () => {
  const old = summary('2025-03-07', { content: '旧' });
  const fresh = summary('2025-03-07', { content: '新' });
  const page = await openBrowse(suite, {
    clock: { time: T0 },
    table: { list_summaries: { value: [old] }, get_summary: { value: old }, rerun_summary: { defer: true } },
  });
  await recordToasts(page);
  await treeRow(page, '每日汇总').click();
  await page.click('.main-area .result-item');
  await page.waitForSelector('.summary-content');
  await clearCalls(page);
  await page.click('.tree-item .regenerate');
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  assert.deepEqual(await cmdTexts(page), ['{"cmd":"rerun_summary","args":{"date":"2025-03-07"}}']);
  assert.deepEqual(await regenButton(page), { text: '', title: '重新生成今天汇总', disabled: true, spinner: true });
  assert.equal(await page.$eval('.main-area button', (b) => `${b.textContent}|${b.disabled}`), '生成中…|true');
  assert.ok(await page.$('.summary-content'), 'the click did not open the list');

  // "summary-done" may arrive before the answer: both end in the same state.
  await setAnswers(page, { list_summaries: { value: [fresh] } });
  await emit(page, 'summary-started', '2025-03-07');
  await emit(page, 'summary-done', fresh);
  await page.waitForFunction(() => document.querySelector('.summary-content').textContent === '新');
  await settle(page, 'rerun_summary', { value: fresh });
  await page.waitForFunction(() => !document.querySelector('.tree-item .regenerate').disabled);
  await flush(page);
  assert.deepEqual(await regenButton(page), { text: '↻', title: '重新生成今天汇总', disabled: false, spinner: false });
  assert.equal(await page.textContent('.summary-content'), '新');
  assert.deepEqual(await toasts(page), ['正在重新生成每日汇总 2025-03-07，可能需要几十秒…', '已重新生成每日汇总 2025-03-07']);
  const sent = await cmdTexts(page);
  assert.deepEqual(sent.slice(0, 2), ['{"cmd":"rerun_summary","args":{"date":"2025-03-07"}}', '{"cmd":"list_summaries","args":{}}']);
  assert.ok(sent.includes('{"cmd":"list_summaries","args":{}}'));
  assert.ok(sent.includes('{"cmd":"get_tree_stats","args":{}}'));

  // From the summary view, a failure; and a regeneration whose summary is no longer open.
  await setAnswers(page, { rerun_summary: { error: '汇总写入失败' } });
  await page.click('.main-area button:text("重新生成")');
  await page.waitForFunction(() => document.querySelector('.toast')?.textContent === '重跑失败：汇总写入失败');
  assert.equal(await page.textContent('.summary-content'), '新');
  await setAnswers(page, { rerun_summary: { defer: true } });
  await page.click('.main-area button:text("重新生成")');
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  await treeRow(page, '全部条目').click();
  await settle(page, 'rerun_summary', { value: summary('2025-03-07', { content: '更新' }) });
  await page.waitForFunction(() => document.querySelector('.toast')?.textContent === '已重新生成每日汇总 2025-03-07');
  assert.equal(await page.$('.summary-content'), null);
  await page.context().close();
});

test('job events: spinners by kind; done reloads and replaces only the same key; failed clears only its key', async () => {
  const open = summary('2025-03-06', { content: '原文' });
  const page = await openBrowse(suite, { table: { list_summaries: { value: [open] }, get_summary: { value: open } } });
  await treeRow(page, '每日汇总').click();
  await page.click('.main-area .result-item');
  await page.waitForSelector('.summary-content');
  const weeklySpinner = () => page.$eval('.tree-item:has(.txt:text-is("每周汇总"))', (r) => r.querySelector('.spinner')?.title ?? null);

  await emit(page, 'summary-started', '2025-03-07');
  await flush(page);
  assert.deepEqual(await regenButton(page), { text: '', title: '正在生成汇总…', disabled: true, spinner: true });
  await emit(page, 'summary-started', '2025-W10');
  await flush(page);
  assert.equal(await weeklySpinner(), '正在生成周报…');
  assert.equal((await regenButton(page)).disabled, false);
  await emit(page, 'summary-failed', '2025-03-07');
  await flush(page);
  assert.equal(await weeklySpinner(), '正在生成周报…');

  await clearCalls(page);
  await setAnswers(page, { list_summaries: { value: [open, summary('2025-W10')] } });
  await emit(page, 'summary-done', summary('2025-W10'));
  await page.waitForFunction(() => [...document.querySelectorAll('.tree-item')].some((r) => r.textContent === '📆每周汇总1'));
  assert.equal(await weeklySpinner(), null);
  assert.equal(await page.textContent('.summary-content'), '原文');
  assert.deepEqual(await cmdTexts(page), ['{"cmd":"list_summaries","args":{}}']);

  // A failing reload after "summary-done" is silent and the open summary still follows the payload.
  await setAnswers(page, { list_summaries: { error: 'db' } });
  await emit(page, 'summary-done', summary('2025-03-06', { content: '新版' }));
  await page.waitForFunction(() => document.querySelector('.summary-content').textContent === '新版');
  await flush(page);
  assert.equal(await toastText(page), null);
  await page.context().close();
});

test('an open summary is rendered once per content: clock ticks and count refreshes do not render it again', async () => {
  const MARK = '⟦render-count⟧';
  const big = `# 大汇总 ${MARK}\n` + Array.from({ length: 2000 }, (_, i) => `- 条目 ${i} [链接](https://a.example/${i})`).join('\n');
  const page = await openBrowse(suite, {
    clock: { time: T0 },
    table: { list_summaries: { value: [summary('2025-03-06')] }, get_summary: { value: summary('2025-03-06', { content: big }) } },
    before: (p) =>
      p.evaluate((mark) => {
        // Counts how often the page splits this summary's text into lines, i.e. renders it.
        window.__renders = 0;
        const split = String.prototype.split;
        String.prototype.split = function (...args) {
          if (this.length > 1000 && String(this).includes(mark)) window.__renders++;
          return split.apply(this, args);
        };
      }, MARK),
  });
  await page.clock.pauseAt(new Date(T0.getTime() + 5_000));
  await treeRow(page, '每日汇总').click();
  await page.click('.main-area .result-item');
  await page.waitForSelector('.summary-content h1');
  assert.equal(await page.evaluate(() => window.__renders), 1);
  await page.clock.runFor(65_000);
  assert.match(await page.textContent('.status-line .clock'), /^2025-03-07 09:01:10$/);
  assert.equal(await page.evaluate(() => window.__renders), 1, 'ticks and refreshes leave the summary alone');
  // New content for the open summary is rendered once more.
  await emit(page, 'summary-done', summary('2025-03-06', { content: big + '\n- 又一条' }));
  await page.waitForFunction(() => document.querySelector('.summary-content').textContent.includes('又一条'));
  assert.equal(await page.evaluate(() => window.__renders), 2);
  await page.context().close();
});

test('at 720 px the summary header keeps its title and button on one line each; the path gives way', async () => {
  const page = await openBrowse(suite, {
    table: {
      list_summaries: { value: [summary('2025-W10')] },
      get_summary: { value: summary('2025-W10', { markdownPath: '/home/someone/Documents/Korvane/weekly/' + 'long-folder-name/'.repeat(6) + '2025-W10.md' }) },
    },
  });
  await page.setViewportSize({ width: 720, height: 500 });
  await treeRow(page, '每周汇总').click();
  await page.click('.main-area .result-item');
  await page.waitForSelector('.summary-content');
  const lines = await page.evaluate(() => {
    const lineCount = (el) => {
      const range = document.createRange();
      range.selectNodeContents(el);
      return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
    };
    const head = document.querySelector('.main-area strong').parentElement;
    const [title, button, hint] = head.children;
    return { title: lineCount(title), button: lineCount(button), hint: lineCount(hint), fits: head.scrollWidth <= head.clientWidth };
  });
  assert.deepEqual(lines, { title: 1, button: 1, hint: 1, fits: true });
  await page.context().close();
});
