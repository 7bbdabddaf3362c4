import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, openPage, calls, callTexts, clearCalls, emit, setAnswers, settle, pendingCount, flush, hit, entry } from './harness.js';
import { DURING_STORE, runDuringStore } from './box-store-cases.js';

let suite;
before(async () => (suite = await startSuite()));
after(() => suite?.stop());

const T0 = new Date('2025-03-07T09:00:00');

async function pausedPage(table = {}) {
  const page = await openPage(suite.browser, suite.url, { clock: { time: T0 }, table });
  await page.clock.pauseAt(new Date(T0.getTime() + 10_000));
  await clearCalls(page);
  return page;
}

const NOT_WINDOW = (c) => !c.cmd.startsWith('plugin:') && !['__ready', '__theme', 'get_settings', 'get_window_state'].includes(c.cmd);
const results = (page) => page.textContent('.results');
const toastText = (page) => page.evaluate(() => document.querySelector('.toast')?.textContent ?? null);
const banner = (page) => page.evaluate(() => document.querySelector('.ai-answer')?.textContent ?? null);
const titles = (page) => page.$$eval('.result-item .result-title span:nth-child(2)', (s) => s.map((e) => e.textContent));
const answerButton = (page) => page.$eval('.search-input-row button', (b) => [b.textContent.trim(), b.disabled]);

test('debounce: one search 250 ms after the last keystroke, query untrimmed, limit 50', async () => {
  const page = await pausedPage();
  await page.focus('.search-input');
  for (const ch of ' abc ') {
    await page.keyboard.type(ch);
    await page.clock.runFor(249);
  }
  assert.deepEqual(await callTexts(page, NOT_WINDOW), []);
  await page.clock.runFor(1);
  await flush(page);
  assert.deepEqual(await callTexts(page, 'search'), ['{"cmd":"search","args":{"query":" abc ","limit":50}}']);
  await page.context().close();
});

test('blank and empty boxes send nothing and show their empty texts', async () => {
  const page = await pausedPage();
  const table = [
    ['   ', '没有找到匹配内容'],
    ['', '输入关键词开始搜索'],
  ];
  for (const [text, shown] of table) {
    await page.fill('.search-input', text);
    await page.clock.runFor(250);
    await flush(page);
    assert.equal(await results(page), shown, JSON.stringify(text));
  }
  assert.deepEqual(await callTexts(page, NOT_WINDOW), []);
  assert.deepEqual(await answerButton(page), ['AI 回答', true]);
  await page.context().close();
});

test('hits: badges, meta, tags as stored, a hostile preview shown as text with the query marked', async () => {
  const hostile = 'x <img src=x onerror="window.__pwned=1"> & <i>im</i> IMG';
  const hits = [
    hit(1, { title: '<b>im</b>', content: hostile, category: '代码', tags: '["a","b"]', source: 'manual' }),
    hit('2025-03-06', { docType: 'summary', title: '每日汇总 2025-03-06', content: 'a'.repeat(199) + 'IMGX', source: 'summary', createdAt: '2025-03-06 00:00:00' }),
  ];
  const page = await openPage(suite.browser, suite.url, { table: { search: { value: hits } } });
  await page.fill('.search-input', ' img ');
  await page.waitForSelector('.result-item >> nth=1');
  const items = await page.$$eval('.result-item', (els) =>
    els.map((e) => ({
      badges: [...e.querySelectorAll('.badge')].map((b) => `${b.className}:${b.textContent}`),
      meta: [...e.querySelectorAll('.result-meta span')].map((s) => s.textContent),
      preview: e.querySelector('.result-preview').innerHTML,
      marks: e.querySelectorAll('.mark').length,
    })),
  );
  assert.deepEqual(items[0], {
    badges: ['badge manual:灵感', 'badge:代码'],
    meta: ['2025-03-07 09:05', '["a","b"]'],
    preview: 'x &lt;<span class="mark">img</span> src=x onerror="window.__pwned=1"&gt; &amp; &lt;i&gt;im&lt;/i&gt; <span class="mark">IMG</span>',
    marks: 2,
  });
  // The 200-unit cut splits the occurrence: nothing is marked.
  assert.deepEqual(items[1], { badges: ['badge summary:汇总'], meta: ['2025-03-06 00:00'], preview: 'a'.repeat(199) + 'I…', marks: 0 });
  assert.equal(await page.$$eval('.results img, .results b, .results i', (e) => e.length), 0);
  assert.equal(await page.evaluate(() => window.__pwned ?? null), null);
  assert.deepEqual(await titles(page), ['<b>im</b>', '每日汇总 2025-03-06']);
  await page.context().close();
});

test('AI fallback: sequential term searches, merged by key, hits and answer appear together', async () => {
  const page = await openPage(suite.browser, suite.url, {
    table: { search: { defer: true }, ai_search_terms: { defer: true }, ai_answer: { defer: true } },
  });
  await page.fill('.search-input', ' foo ');
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  await settle(page, 'search', { value: [] });
  await page.waitForFunction(() => window.__fake.pending.some((p) => p.cmd === 'ai_search_terms'));
  assert.equal(await banner(page), '直接搜索未命中，AI 正在提取关键词重新搜索…');
  assert.equal(await results(page), 'AI 搜索中…');
  await settle(page, 'ai_search_terms', { value: ['t1', 't2'] });
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  assert.equal(await pendingCount(page, 'search'), 1, 'the second term waits for the first');
  const twelve = Array.from({ length: 5 }, (_, i) => hit(i + 1));
  await settle(page, 'search', { value: twelve });
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  await settle(page, 'search', { value: [hit(3), hit(6), hit('2025-W10', { docType: 'summary', source: 'summary' }), hit(7), hit(8)] });
  await page.waitForFunction(() => window.__fake.pending.some((p) => p.cmd === 'ai_answer'));
  assert.equal(await results(page), 'AI 搜索中…');
  assert.deepEqual(await answerButton(page), ['思考中…', true]);
  await settle(page, 'ai_answer', { value: '第一行\n<b>第二行</b>' });
  await page.waitForSelector('.result-item');

  const sent = (await calls(page, NOT_WINDOW)).map((c) => c.text);
  const merged = [...twelve, hit(6), hit('2025-W10', { docType: 'summary', source: 'summary' }), hit(7), hit(8)];
  assert.deepEqual(sent, [
    '{"cmd":"search","args":{"query":" foo ","limit":50}}',
    '{"cmd":"ai_search_terms","args":{"query":"foo"}}',
    '{"cmd":"search","args":{"query":"t1","limit":5}}',
    '{"cmd":"search","args":{"query":"t2","limit":5}}',
    JSON.stringify({ cmd: 'ai_answer', args: { query: 'foo', hits: merged.slice(0, 10) } }),
  ]);
  assert.deepEqual(await titles(page), merged.map((h) => h.title));
  assert.equal(await page.$eval('.ai-answer', (e) => e.innerHTML), '第一行\n&lt;b&gt;第二行&lt;/b&gt;');
  assert.equal(await page.$eval('.ai-answer', (e) => getComputedStyle(e).whiteSpace), 'pre-wrap');
  await page.context().close();
});

test('AI fallback failures: toast table; typing during the fallback drops it silently', async () => {
  const table = [
    [{ ai_search_terms: { error: '未配置 API Key，无法使用 AI 搜索' } }, 'AI 搜索失败：未配置 API Key，无法使用 AI 搜索'],
    [{ ai_search_terms: { value: ['t'] }, search: (a) => (a.limit === 5 ? { error: 'db' } : { value: [] }) }, 'AI 搜索失败：db'],
    [{ ai_search_terms: { value: ['t'] }, search: (a) => ({ value: a.limit === 5 ? [{ docType: 'entry', docId: '1', title: 'x', content: '', category: '', tags: '', source: 'manual', createdAt: '', rank: 0 }] : [] }), ai_answer: { error: 'down' } }, 'AI 回答失败：down'],
  ];
  for (const [answers, expected] of table) {
    const page = await openPage(suite.browser, suite.url);
    await setAnswers(page, answers);
    await page.fill('.search-input', 'q');
    await page.waitForSelector('.toast');
    assert.equal(await toastText(page), expected);
    await page.context().close();
  }

  const page = await openPage(suite.browser, suite.url, { table: { ai_search_terms: { defer: true }, search: { value: [] } } });
  await page.fill('.search-input', 'q');
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  await page.fill('.search-input', 'qq');
  await settle(page, 'ai_search_terms', { error: 'late failure' });
  await page.waitForFunction(() => window.__fake.pending.length === 1); // the new query's fallback
  await settle(page, 'ai_search_terms', { value: [] });
  await flush(page);
  assert.equal(await toastText(page), null);
  assert.equal(await results(page), '没有找到匹配内容');
  await page.context().close();
});

test('an overtaken AI fallback sends no further term search, which would interrupt the newer search', async () => {
  const page = await openPage(suite.browser, suite.url, { table: { search: { defer: true }, ai_search_terms: { defer: true } } });
  await page.fill('.search-input', 'foo');
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  await settle(page, 'search', { value: [] });
  await page.waitForFunction(() => window.__fake.pending.some((p) => p.cmd === 'ai_search_terms'));
  await settle(page, 'ai_search_terms', { value: ['t1', 't2'] });
  await page.waitForFunction(() => window.__fake.pending.some((p) => p.cmd === 'search'));
  await page.fill('.search-input', 'bar');
  await page.waitForFunction(() => window.__fake.pending.filter((p) => p.cmd === 'search').length === 2);
  // The older term search had finished: the fallback, overtaken, must not go on to 't2'.
  await settle(page, 'search', { value: [hit(9, { title: 'for t1' })] });
  await flush(page);
  await settle(page, 'search', { value: [hit(1, { title: 'for bar' })] });
  await page.waitForSelector('.result-item');
  assert.deepEqual(await callTexts(page, (c) => c.cmd === 'search'), [
    '{"cmd":"search","args":{"query":"foo","limit":50}}',
    '{"cmd":"search","args":{"query":"t1","limit":5}}',
    '{"cmd":"search","args":{"query":"bar","limit":50}}',
  ]);
  assert.deepEqual(await titles(page), ['for bar']);
  assert.equal(await toastText(page), null);
  await page.context().close();
});

test('an overtaken search never overwrites newer hits', async () => {
  const page = await openPage(suite.browser, suite.url, { table: { search: { defer: true } } });
  await page.fill('.search-input', 'ab');
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  await page.fill('.search-input', 'abc');
  await page.waitForFunction(() => window.__fake.pending.length === 2);
  await page.evaluate(() => window.__fake.pending[1].resolve([{ docType: 'entry', docId: '2', title: 'for abc', content: '', category: '', tags: '', source: 'manual', createdAt: '', rank: 0 }]));
  await page.waitForSelector('.result-item');
  await page.evaluate(() => window.__fake.pending[0].resolve([{ docType: 'entry', docId: '1', title: 'for ab', content: '', category: '', tags: '', source: 'manual', createdAt: '', rank: 0 }]));
  await flush(page);
  assert.deepEqual(await titles(page), ['for abc']);
  // Clearing the box also overtakes a pending search.
  await page.fill('.search-input', 'x');
  await page.waitForFunction(() => window.__fake.pending.length === 3);
  await page.fill('.search-input', '');
  await page.waitForFunction(() => document.querySelector('.results').textContent === '输入关键词开始搜索');
  await page.evaluate(() => window.__fake.pending[2].resolve([{ docType: 'entry', docId: '3', title: 'late', content: '', category: '', tags: '', source: 'manual', createdAt: '', rank: 0 }]));
  await flush(page);
  assert.equal(await results(page), '输入关键词开始搜索');
  // A search the native side ends with an error because a newer one overtook it shows no toast.
  await page.fill('.search-input', 'y');
  await page.waitForFunction(() => window.__fake.pending.length === 4);
  await page.fill('.search-input', 'yz');
  await page.waitForFunction(() => window.__fake.pending.length === 5);
  await page.evaluate(() => window.__fake.pending[4].resolve([]));
  await page.evaluate(() => window.__fake.pending[3].reject('superseded by a newer search'));
  await flush(page);
  assert.equal(await toastText(page), null);
  await page.context().close();
});

test('answer on request: Enter and the button, one at a time, and composition Enter does nothing', async () => {
  const hits = Array.from({ length: 12 }, (_, i) => hit(i + 1));
  const page = await openPage(suite.browser, suite.url, { table: { search: { value: hits }, ai_answer: { defer: true } } });
  await page.fill('.search-input', 'Q ');
  await page.waitForSelector('.result-item');
  await clearCalls(page);
  await page.evaluate(() =>
    document.querySelector('.search-input').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, bubbles: true, cancelable: true })),
  );
  await page.evaluate(() =>
    document.querySelector('.search-input').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', keyCode: 229, bubbles: true, cancelable: true })),
  );
  await flush(page);
  assert.deepEqual(await callTexts(page), []);
  await page.press('.search-input', 'Shift+Enter');
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  assert.equal(await banner(page), '正在基于前 10 条结果生成回答…');
  assert.deepEqual(await answerButton(page), ['思考中…', true]);
  await page.press('.search-input', 'Enter');
  await flush(page);
  assert.deepEqual(await callTexts(page), [JSON.stringify({ cmd: 'ai_answer', args: { query: 'Q ', hits: hits.slice(0, 10) } })]);
  await settle(page, 'ai_answer', { value: '答：<i>x</i>' });
  await page.waitForFunction(() => document.querySelector('.ai-answer')?.textContent === '答：<i>x</i>');
  assert.deepEqual(await answerButton(page), ['AI 回答', false]);

  // A keystroke clears the answer at once; a failing request leaves none and toasts.
  await page.type('.search-input', 'z');
  assert.equal(await banner(page), null);
  await setAnswers(page, { ai_answer: { error: '未配置 API Key，无法使用 AI 回答' } });
  await page.waitForSelector('.result-item');
  await page.click('.search-input-row button');
  await page.waitForSelector('.toast');
  assert.equal(await toastText(page), 'AI 回答失败：未配置 API Key，无法使用 AI 回答');
  assert.equal(await banner(page), null);
  await page.context().close();
});

test('answer on request: no hits gives a toast and no call; a late answer for an old query is dropped', async () => {
  const page = await openPage(suite.browser, suite.url, { table: { ai_search_terms: { error: 'off' }, ai_answer: { defer: true } } });
  await setAnswers(page, {
    search: (a) => ({ value: a.query === 'none' ? [] : [{ docType: 'entry', docId: '1', title: 't', content: '', category: '', tags: '', source: 'manual', createdAt: '', rank: 0 }] }),
  });
  await page.fill('.search-input', 'none');
  await page.waitForSelector('.toast'); // the fallback's failure
  await clearCalls(page);
  await page.press('.search-input', 'Enter');
  await page.waitForFunction(() => document.querySelector('.toast')?.textContent === '没有可提供给 AI 的搜索结果');
  assert.deepEqual(await callTexts(page, NOT_WINDOW), []);

  await page.fill('.search-input', 'one');
  await page.waitForSelector('.result-item');
  await page.press('.search-input', 'Enter');
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  await page.type('.search-input', '2');
  await settle(page, 'ai_answer', { value: 'stale' });
  await flush(page);
  assert.equal(await banner(page), null);
  assert.deepEqual(await answerButton(page), ['AI 回答', false]);
  await page.context().close();
});

test('quick note: Ctrl+Enter saves the trimmed text; plain Enter is a line break; failures keep the text', async () => {
  const page = await openPage(suite.browser, suite.url, { table: { add_entry: { value: entry(9) }, search: { value: [hit(1)] } } });
  await page.fill('.search-input', 'k');
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.includes('"query":"k"')));
  await page.focus('.note-input');
  await page.keyboard.type('  x');
  await page.keyboard.press('Enter');
  await page.keyboard.type('y  ');
  assert.equal(await page.inputValue('.note-input'), '  x\ny  ');
  await page.evaluate(() =>
    document.querySelector('.note-input').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, isComposing: true, bubbles: true, cancelable: true })),
  );
  await clearCalls(page);
  await page.keyboard.press('Control+Enter');
  await page.waitForSelector('.toast');
  assert.equal(await toastText(page), '已记入灵感');
  assert.equal(await page.inputValue('.note-input'), '');
  await page.waitForFunction(() => window.__fake.calls.length >= 2);
  assert.deepEqual(await callTexts(page, NOT_WINDOW), ['{"cmd":"add_entry","args":{"content":"x\\ny"}}', '{"cmd":"search","args":{"query":"k","limit":50}}']);

  await page.keyboard.type('   ');
  assert.equal(await page.$eval('.manual-input button', (b) => b.disabled), true);
  await clearCalls(page);
  await page.keyboard.press('Meta+Enter');
  await flush(page);
  assert.deepEqual(await callTexts(page, 'add_entry'), []);

  await setAnswers(page, { add_entry: { error: '重复内容，今天已记录过' } });
  await page.fill('.note-input', 'dup');
  await page.keyboard.press('Meta+Enter');
  await page.waitForFunction(() => document.querySelector('.toast')?.textContent === '记录失败：重复内容，今天已记录过');
  assert.equal(await page.inputValue('.note-input'), 'dup');
  await page.context().close();
});

test('editor: opens an entry hit by number, saves, copies the raw text, and back restores the view', async () => {
  const hits = [hit(5, { title: 'five' }), hit('2025-03-06', { docType: 'summary', source: 'summary', title: 'sum' })];
  const page = await openPage(suite.browser, suite.url, {
    table: {
      search: { value: hits },
      get_entry: { value: entry(5, { title: 'T', category: '代码', tags: '["a","b"]', rawContent: 'RAW', cleanContent: 'CLEAN', source: 'clipboard' }) },
      ai_answer: { value: 'kept answer' },
    },
  });
  await page.fill('.search-input', 'f');
  await page.waitForSelector('.result-item');
  await page.press('.search-input', 'Enter');
  await page.waitForFunction(() => document.querySelector('.ai-answer')?.textContent === 'kept answer');
  await page.fill('.note-input', 'draft');
  await clearCalls(page);

  await page.click('.result-item >> nth=1'); // summary: nothing happens
  await flush(page);
  assert.deepEqual(await callTexts(page, NOT_WINDOW), []);
  assert.equal(await page.$('.detail'), null);

  await page.click('.result-item >> nth=0');
  await page.waitForSelector('.detail');
  assert.deepEqual(await callTexts(page, NOT_WINDOW), ['{"cmd":"get_entry","args":{"id":5}}']);
  assert.deepEqual(
    [await page.inputValue('.detail-title'), await page.inputValue('.detail-category'), await page.inputValue('.detail-tags'), await page.inputValue('.detail-raw')],
    ['T', '代码', 'a, b', 'RAW'],
  );
  assert.equal(await page.$('.detail button:text("查看更多 ▾")'), null);
  assert.equal(await page.textContent('.detail strong'), 'T');
  assert.deepEqual(await page.$$eval('.detail .badge', (b) => b.map((e) => `${e.className}:${e.textContent}`)), ['badge clipboard:剪贴板', 'badge:2025-03-07 09:05:01']);

  await page.click('.detail button:text("复制原文")');
  await page.waitForFunction(() => document.querySelector('.toast')?.textContent === '已复制到剪贴板');
  await page.fill('.detail-title', '');
  assert.equal(await page.textContent('.detail strong'), '（无标题）');
  await page.fill('.detail-title', 'New');
  await setAnswers(page, { update_entry: { error: '未知分类：x' } });
  await page.click('.detail button.primary');
  await page.waitForFunction(() => document.querySelector('.toast')?.textContent === '保存失败：未知分类：x');
  assert.equal(await page.inputValue('.detail-title'), 'New');

  await page.click('.detail button:text("返回")');
  assert.equal(await page.inputValue('.search-input'), 'f');
  assert.equal(await page.inputValue('.note-input'), 'draft');
  assert.equal(await banner(page), 'kept answer');
  assert.notEqual(await page.evaluate(() => document.activeElement?.className), 'search-input');

  await page.click('.result-item >> nth=0');
  await page.waitForSelector('.detail');
  assert.equal(await page.inputValue('.detail-title'), 'T', 'a new editor starts from the entry');
  await setAnswers(page, { update_entry: { value: null } });
  await clearCalls(page);
  await page.click('.detail button.primary');
  await page.waitForSelector('.search-input');
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.includes('"cmd":"search"')));
  assert.deepEqual(await callTexts(page, NOT_WINDOW), [
    '{"cmd":"update_entry","args":{"id":5,"title":"T","category":"代码","tags":"a, b"}}',
    '{"cmd":"search","args":{"query":"f","limit":50}}',
  ]);
  assert.equal(await toastText(page), '已保存');
  assert.equal(await banner(page), 'kept answer');
  const copy = await calls(page, 'copy_text');
  assert.equal(copy.length, 0);
  await page.context().close();
});

test('a failed entry fetch keeps the list and toasts', async () => {
  const page = await openPage(suite.browser, suite.url, { table: { search: { value: [hit(3)] }, get_entry: { error: '条目不存在' } } });
  await page.fill('.search-input', 'x');
  await page.click('.result-item');
  await page.waitForSelector('.toast');
  assert.equal(await toastText(page), '读取详情失败：条目不存在');
  assert.equal((await page.$$('.result-item')).length, 1);
  assert.deepEqual((await calls(page, 'get_entry')).map((c) => c.text), ['{"cmd":"get_entry","args":{"id":3}}']);
  await page.context().close();
});

test('a new search or a blank box ends an overtaken AI search and its answer at once', async () => {
  // Each row: how far the old AI run got before the user moves on.
  const stages = [
    ['terms asked', { ai_search_terms: { defer: true } }, 'ai_search_terms'],
    ['answer asked', { ai_search_terms: { value: ['t'] }, ai_answer: { defer: true } }, 'ai_answer'],
  ];
  const searchFor = (a) => ({ value: a.query === 'abc' ? [{ docType: 'entry', docId: '5', title: 'abc hit', content: '', category: '', tags: '', source: 'manual', createdAt: '', rank: 0 }] : a.query === 't' ? [{ docType: 'entry', docId: '6', title: 'term hit', content: '', category: '', tags: '', source: 'manual', createdAt: '', rank: 0 }] : [] });
  for (const [stage, answers, pendingCmd] of stages) {
    for (const next of ['abc', '']) {
      const label = `${stage}, then ${next === '' ? 'a blank box' : 'a search with hits'}`;
      const page = await openPage(suite.browser, suite.url, { table: { search: { value: [] } } });
      await setAnswers(page, { ...answers, search: searchFor });
      await page.fill('.search-input', 'zzz');
      await page.waitForFunction((cmd) => window.__fake.pending.some((p) => p.cmd === cmd), pendingCmd);
      await page.fill('.search-input', next);
      if (next === '') await page.waitForFunction(() => document.querySelector('.results').textContent === '输入关键词开始搜索');
      else await page.waitForSelector('.result-item');
      assert.equal(await banner(page), null, label);
      assert.deepEqual(await answerButton(page), next === '' ? ['AI 回答', true] : ['AI 回答', false], label);
      if (next !== '') {
        assert.deepEqual(await titles(page), ['abc hit'], label);
        await clearCalls(page);
        await page.focus('.search-input');
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => window.__fake.calls.some((c) => c.includes('"ai_answer"')));
        assert.match((await callTexts(page, 'ai_answer'))[0], /"query":"abc"/, label);
      }
      // The old run's late answers change nothing.
      await settle(page, pendingCmd, pendingCmd === 'ai_search_terms' ? { value: ['t'] } : { value: 'stale answer' });
      await flush(page);
      await flush(page);
      assert.notEqual(await banner(page), 'stale answer', label);
      assert.equal(await results(page).then((t) => t.includes('term hit')), false, label);
      await page.context().close();
    }
  }
});

test('only the hit chosen last opens the editor, whatever order the entry answers come in', async () => {
  const summaryHit = hit('2025-03-06', { docType: 'summary', title: '每日汇总', source: 'summary' });
  const page = await openPage(suite.browser, suite.url, { table: { search: { value: [hit(1), summaryHit, hit(2)] }, get_entry: { defer: true } } });
  await page.fill('.search-input', 'x');
  await page.waitForSelector('.result-item');
  const items = await page.$$('.result-item');
  // Entry 1, then the summary: entry 1's late answer must not open its editor.
  await items[0].click();
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  await items[1].click();
  await settle(page, 'get_entry', { value: entry(1) });
  await flush(page);
  assert.equal(await page.$('.detail'), null);
  assert.equal((await page.$$('.result-item')).length, 3);
  // Entry 1, then entry 2, answered in the other order (a late failure is silent too).
  await items[0].click();
  await items[2].click();
  await page.waitForFunction(() => window.__fake.pending.length === 2);
  await page.evaluate(() => window.__fake.pending.find((p) => p.args.id === 2).resolve({ id: 2, rawContent: '原文2', cleanContent: null, title: null, category: null, tags: null, source: 'manual', processed: false, createdAt: '2025-03-07 09:05:01', processedAt: null }));
  await page.waitForSelector('.detail');
  await page.evaluate(() => window.__fake.pending.find((p) => p.args.id === 1).reject('条目不存在'));
  await flush(page);
  assert.equal(await page.inputValue('.detail-raw'), '原文2');
  assert.equal(await toastText(page), null);
  await page.context().close();
});

const NOTE_BOX = {
  open: () => openPage(suite.browser, suite.url, { table: { add_entry: { defer: true } } }),
  input: '.note-input',
  button: '.manual-input button',
  key: 'Control+Enter',
  stored: '已记入灵感',
  failed: (error) => '记录失败：' + error,
  categorises: false,
};

for (const c of DURING_STORE) {
  test(`quick note during a store: ${c.name}`, () => runDuringStore(NOTE_BOX, c));
}
