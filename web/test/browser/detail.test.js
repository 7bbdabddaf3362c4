import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { build } from 'vite';
import { WEB_ROOT, startSuite, openPage, callTexts, clearCalls, setAnswers, flush, entry } from './harness.js';

const OUT = join(WEB_ROOT, 'test/browser/.fixture-dist');
let suite;
before(async () => {
  await build({
    root: join(WEB_ROOT, 'test/browser/fixture'),
    configFile: false,
    publicDir: false,
    logLevel: 'error',
    build: { outDir: OUT, emptyOutDir: true },
  });
  suite = await startSuite(OUT);
});
after(() => suite?.stop());

async function detailPage(e, { withBack = true, table = {} } = {}) {
  const page = await openPage(suite.browser, suite.url, {
    table,
    setup: (p) => p.addInitScript((cfg) => (window.__detail = cfg), { entry: e, withBack }),
  });
  await clearCalls(page);
  return page;
}

const values = (page) =>
  page.evaluate(() => ({
    header: document.querySelector('.detail strong').textContent,
    title: document.querySelector('.detail-title').value,
    tags: document.querySelector('.detail-tags')?.value ?? null,
  }));
const toastText = (page) => page.evaluate(() => document.querySelector('.toast')?.textContent ?? null);

test('initial values: tags as an array joined by ", ", anything else empty; no title shows （无标题）', async () => {
  const table = [
    ['["A","B"]', 'A, B'],
    ['[]', ''],
    ['"x"', ''],
    ['{}', ''],
    ['not json', ''],
    [null, ''],
    ['', ''],
  ];
  for (const [tags, shown] of table) {
    const page = await detailPage(entry(1, { tags, title: null }));
    await page.click('.detail button:text("查看更多 ▾")');
    assert.deepEqual(await values(page), { header: '（无标题）', title: '', tags: shown }, JSON.stringify(tags));
    await page.context().close();
  }
});

test('collapsed save sends the untouched category and tags; the toggle keeps typed values', async () => {
  const page = await detailPage(entry(4, { title: 'T', category: '链接', tags: '["x"]' }));
  assert.equal(await page.$('.detail-category'), null);
  await page.click('.detail button:text("查看更多 ▾")');
  await page.fill('.detail-tags', 'x, y');
  await page.click('.detail button:text("收起 ▴")');
  await page.click('.detail button:text("查看更多 ▾")');
  assert.equal(await page.inputValue('.detail-tags'), 'x, y');
  await page.click('.detail button:text("收起 ▴")');
  await page.fill('.detail-title', ' New ');
  await page.click('.detail button.primary');
  await page.waitForSelector('.toast');
  assert.deepEqual(await callTexts(page), ['{"cmd":"update_entry","args":{"id":4,"title":" New ","category":"链接","tags":"x, y"}}']);
  assert.equal(await toastText(page), '已保存');
  assert.deepEqual(await page.evaluate(() => window.__detailEvents), ['saved']);
  await page.context().close();
});

test('an unknown stored category shows no option but is sent as stored; choosing （未分类） sends ""', async () => {
  const page = await detailPage(entry(2, { title: 'T', category: '笔记' }), { table: { update_entry: { error: '未知分类：笔记' } } });
  await page.click('.detail button:text("查看更多 ▾")');
  assert.deepEqual(
    await page.$eval('.detail-category', (s) => [s.selectedIndex, [...s.options].map((o) => `${o.value}|${o.textContent}`)]),
    [-1, ['|（未分类）', '灵感|灵感', '代码|代码', '文章|文章', '链接|链接', '待办|待办', '其他|其他']],
  );
  await page.click('.detail button.primary');
  await page.waitForSelector('.toast');
  assert.equal(await toastText(page), '保存失败：未知分类：笔记');
  assert.equal(await page.inputValue('.detail-title'), 'T');
  assert.deepEqual(await page.evaluate(() => window.__detailEvents), []);
  await setAnswers(page, { update_entry: { value: null } });
  await page.selectOption('.detail-category', '');
  await page.click('.detail button.primary');
  await page.waitForFunction(() => window.__detailEvents.length === 1);
  assert.deepEqual(await callTexts(page), [
    '{"cmd":"update_entry","args":{"id":2,"title":"T","category":"笔记","tags":""}}',
    '{"cmd":"update_entry","args":{"id":2,"title":"T","category":"","tags":""}}',
  ]);
  await page.context().close();
});

test('copy sends the raw text; its failure toasts; the back buttons call onBack only when given', async () => {
  const e = entry(3, { rawContent: 'RAW\ntext', cleanContent: 'clean' });
  const page = await detailPage(e, { table: { copy_text: { error: 'no clipboard' } } });
  await page.click('.detail button:text("复制原文")');
  await page.waitForSelector('.toast');
  assert.equal(await toastText(page), '复制失败：no clipboard');
  assert.deepEqual(await callTexts(page), ['{"cmd":"copy_text","args":{"text":"RAW\\ntext"}}']);
  assert.equal(await page.$eval('.detail-raw', (t) => [t.readOnly, t.value].join('|')), 'true|RAW\ntext');
  await page.click('.detail button[title="返回"]');
  await page.click('.detail-actions button:text("返回")');
  assert.deepEqual(await page.evaluate(() => window.__detailEvents), ['back', 'back']);
  await page.context().close();

  const noBack = await detailPage(e, { withBack: false });
  await noBack.click('.detail button[title="返回"]');
  await noBack.click('.detail-actions button:text("返回")');
  await flush(noBack);
  assert.deepEqual(await noBack.evaluate(() => window.__detailEvents), []);
  assert.deepEqual(noBack.errors, []);
  assert.ok(await noBack.$('.detail'));
  await noBack.context().close();
});
