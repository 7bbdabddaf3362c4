import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, setAnswers, settle, emit, flush } from './harness.js';
import { T0, openBrowse, cmdTexts, clearCalls, toastText, pagerText, treeRow, activeRows } from './browse-fixture.js';

let suite;
before(async () => (suite = await startSuite()));
after(() => suite?.stop());

const reminder = (id, fields = {}) => ({
  id,
  title: `提醒${id}`,
  note: '',
  kind: 'daily',
  timeOfDay: '09:00',
  weekday: null,
  fireDate: null,
  nextFireAt: '2025-03-08 09:00:00',
  enabled: true,
  lastFiredAt: null,
  createdAt: '2025-03-01 10:00:00',
  ...fields,
});

async function openForm(page) {
  await treeRow(page, '新建任务').click();
  await page.waitForSelector('.reminder-form');
}
const formValues = (page) =>
  page.evaluate(() => {
    const f = document.querySelector('.reminder-form');
    const v = (n) => f.querySelector(`[name="${n}"]`)?.value ?? null;
    return { title: v('title'), note: v('note'), kind: v('kind'), fireDate: v('fireDate'), weekday: v('weekday'), timeOfDay: v('timeOfDay') };
  });
const submit = (page) => page.click('.reminder-form .save-bar .primary');
const ADD = (args) => JSON.stringify({ cmd: 'add_reminder', args });

test('form: defaults, payload by kind with nulls, trimmed text, kind switches keep values', async () => {
  const page = await openBrowse(suite, { clock: { time: T0 }, table: { add_reminder: { error: '触发时间必须晚于当前时间' } } });
  await openForm(page);
  assert.deepEqual(await formValues(page), { title: '', note: '', kind: 'once', fireDate: '2025-03-07', weekday: null, timeOfDay: '09:00' });
  assert.deepEqual(await page.$$eval('.reminder-form label', (ls) => ls.map((l) => l.textContent)), ['标题', '备注（可选）', '类型', '时间']);
  assert.deepEqual(await page.$$eval('.reminder-form input[type=text]', (is) => is.map((i) => i.placeholder)), ['要提醒什么？', '补充说明…']);
  assert.equal(await page.textContent('.reminder-form .save-bar'), '创建提醒');

  // A blank title is stopped here.
  await clearCalls(page);
  await page.fill('[name=title]', '   ');
  await submit(page);
  await page.waitForSelector('.toast');
  assert.equal(await toastText(page), '请填写标题');
  assert.deepEqual(await cmdTexts(page), []);

  await page.fill('[name=title]', '  喝水  ');
  await page.fill('[name=note]', '   ');
  const table = [
    ['once', { title: '喝水', note: '', kind: 'once', timeOfDay: '09:00', weekday: null, fireDate: '2025-03-07' }],
    ['daily', { title: '喝水', note: '', kind: 'daily', timeOfDay: '09:00', weekday: null, fireDate: null }],
    ['weekly', { title: '喝水', note: '', kind: 'weekly', timeOfDay: '09:00', weekday: 5, fireDate: null }],
  ];
  for (const [kind, args] of table) {
    await page.selectOption('[name=kind]', kind);
    await clearCalls(page);
    await submit(page);
    await page.waitForFunction(() => window.__fake.calls.length > 0);
    assert.deepEqual(await cmdTexts(page), [ADD(args)], kind);
  }
  // The weekday select offers Sunday first with numeric values; the choice goes out as a number.
  assert.deepEqual(await page.$$eval('[name=weekday] option', (os) => os.map((o) => o.value + o.textContent)), ['0周日', '1周一', '2周二', '3周三', '4周四', '5周五', '6周六']);
  await page.selectOption('[name=weekday]', '0');
  await page.fill('[name=timeOfDay]', '21:30');
  await page.selectOption('[name=kind]', 'once');
  assert.equal(await page.inputValue('[name=fireDate]'), '2025-03-07');
  await page.selectOption('[name=kind]', 'weekly');
  await clearCalls(page);
  await submit(page);
  await page.waitForFunction(() => window.__fake.calls.length > 0);
  assert.deepEqual(await cmdTexts(page), [ADD({ title: '喝水', note: '', kind: 'weekly', timeOfDay: '21:30', weekday: 0, fireDate: null })]);

  // Refusals show the error text alone; the typed values stay.
  await page.waitForFunction(() => document.querySelector('.toast')?.textContent === '触发时间必须晚于当前时间');
  assert.equal(await page.inputValue('[name=title]'), '  喝水  ');
  await page.context().close();
});

test('create: saving caption, then the new reminder detail opens and the list reloads', async () => {
  const created = reminder(7, { kind: 'once', title: '交报告', fireDate: '2025-03-09', nextFireAt: '2025-03-09 10:00:00' });
  const page = await openBrowse(suite, { table: { add_reminder: { defer: true } } });
  await openForm(page);
  await page.fill('[name=title]', '交报告');
  await submit(page);
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  assert.equal(await page.$eval('.reminder-form .primary', (b) => `${b.textContent}|${b.disabled}`), '保存中…|true');
  await setAnswers(page, { list_reminders: { value: [created] } });
  await clearCalls(page);
  await settle(page, 'add_reminder', { value: created });
  await page.waitForSelector('.reminder-head');
  assert.equal(await toastText(page), '提醒已创建');
  await page.waitForFunction(() => [...document.querySelectorAll('.tree-item')].some((r) => r.textContent === '⏰一次性任务1'));
  assert.deepEqual(await cmdTexts(page), ['{"cmd":"list_reminders","args":{}}']);
  assert.equal(await page.textContent('.reminder-head .result-meta'), '单次 2025-03-09 09:00下次触发：2025-03-09 10:00');
  assert.equal(await page.$eval('.reminder-form .primary', (b) => b.textContent), '保存修改');
  assert.deepEqual(await activeRows(page), ['一次性任务']);
  await page.context().close();
});

test('lists: status table, order kept, counts with disabled ones, note preview, empty texts, paging', async () => {
  const list = [
    reminder(1, { kind: 'weekly', weekday: 1, note: 'n'.repeat(130) }),
    reminder(2, { kind: 'once', fireDate: '2025-03-09', nextFireAt: '2025-03-09 09:00:00' }),
    reminder(3, { enabled: false, title: '<i>停</i>' }),
    reminder(4, { kind: 'once', enabled: false, lastFiredAt: '2025-03-06 09:00:05', fireDate: '2025-03-06' }),
    reminder(5, { kind: 'once', enabled: false, fireDate: null }),
  ];
  const page = await openBrowse(suite, { table: { list_reminders: { value: list } } });
  const rows = () =>
    page.$$eval('.main-area .result-item', (els) =>
      els.map((e) => [
        e.querySelector('.dot').className,
        e.querySelector('.result-title').children[1].textContent,
        e.querySelector('.badge').textContent,
        e.querySelector('.result-meta').textContent,
        e.querySelector('.result-preview')?.textContent ?? null,
      ]),
    );
  await treeRow(page, '循环任务').click();
  assert.deepEqual(await rows(), [
    ['dot', '提醒1', '待触发', '每周一 09:00下次：2025-03-08 09:00', 'n'.repeat(120) + '…'],
    ['dot off', '<i>停</i>', '已停用', '每天 09:00', null],
  ]);
  await treeRow(page, '一次性任务').click();
  assert.deepEqual(await rows(), [
    ['dot', '提醒2', '待触发', '单次 2025-03-09 09:00下次：2025-03-09 09:00', null],
    ['dot off', '提醒4', '已完成', '单次 2025-03-06 09:00', null],
    ['dot off', '提醒5', '已错过', '单次  09:00', null],
  ]);
  assert.equal(await treeRow(page, '循环任务').locator('.tree-count').textContent(), '2');
  assert.equal(await treeRow(page, '一次性任务').locator('.tree-count').textContent(), '3');
  await page.context().close();

  const many = Array.from({ length: 21 }, (_, i) => reminder(i + 1, { kind: 'daily' }));
  const big = await openBrowse(suite, { table: { list_reminders: { value: many } } });
  await treeRow(big, '一次性任务').click();
  assert.equal(await big.textContent('.main-area .empty'), '暂无一次性任务，点左侧「新建任务」创建');
  await treeRow(big, '循环任务').click();
  assert.equal(await pagerText(big), '- 1 / 2（共 21 条） >');
  await big.click('.pager button:text("下一页 ›")');
  assert.equal(await big.$$eval('.main-area .result-item', (e) => e.length), 1);
  await big.click('.main-area .result-item');
  await big.click('.reminder-head .icon-btn[title="返回"]');
  assert.equal(await pagerText(big), '- 1 / 2（共 21 条） >');
  await big.context().close();
});

test('detail: switch and delete with confirmation; busy disables both; the form keeps local edits', async () => {
  const r = reminder(3, { title: '站会' });
  const page = await openBrowse(suite, { table: { list_reminders: { value: [r] }, set_reminder_enabled: { defer: true } } });
  await treeRow(page, '循环任务').click();
  await page.click('.main-area .result-item');
  await page.waitForSelector('.reminder-head');
  assert.equal(await page.textContent('.reminder-head .detail-actions'), '←编辑任务待触发');
  await page.fill('[name=title]', '本地修改');

  await clearCalls(page);
  await page.click('.reminder-head button.switch');
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  assert.deepEqual(await page.$$eval('.reminder-head .detail-actions:last-child button', (bs) => bs.map((b) => `${b.textContent}|${b.disabled}`)), ['停用|true', '删除|true']);
  assert.equal(await page.$eval('.reminder-form .primary', (b) => b.disabled), false);
  await setAnswers(page, { list_reminders: { value: [{ ...r, enabled: false }] } });
  await settle(page, 'set_reminder_enabled', null);
  await page.waitForFunction(() => document.querySelector('.reminder-head .badge').textContent === '已停用');
  assert.equal(await toastText(page), '已停用');
  assert.deepEqual(await cmdTexts(page), ['{"cmd":"set_reminder_enabled","args":{"id":3,"enabled":false}}', '{"cmd":"list_reminders","args":{}}']);
  assert.equal(await page.textContent('.reminder-head button.switch'), '启用');
  assert.equal(await page.inputValue('[name=title]'), '本地修改');

  await setAnswers(page, { set_reminder_enabled: { error: '提醒不存在' } });
  await page.click('.reminder-head button.switch');
  await page.waitForFunction(() => document.querySelector('.toast')?.textContent === '提醒不存在');

  // Declined: nothing. Accepted: deleted, back on the group list, reloaded.
  const dialogs = [];
  page.once('dialog', (d) => (dialogs.push(d.message()), d.dismiss()));
  await clearCalls(page);
  await page.click('.reminder-head button.delete');
  await flush(page);
  assert.deepEqual(await cmdTexts(page), []);
  page.once('dialog', (d) => (dialogs.push(d.message()), d.accept()));
  await setAnswers(page, { list_reminders: { value: [] } });
  await page.click('.reminder-head button.delete');
  await page.waitForSelector('.main-area .empty');
  assert.deepEqual(dialogs, ['确定删除提醒「站会」？', '确定删除提醒「站会」？']);
  assert.equal(await toastText(page), '提醒已删除');
  assert.equal(await page.textContent('.main-area .empty'), '暂无循环任务，点左侧「新建任务」创建');
  assert.deepEqual(await cmdTexts(page), ['{"cmd":"delete_reminder","args":{"id":3}}', '{"cmd":"list_reminders","args":{}}']);
  await page.context().close();
});

test('edit: update sends id first; "reminder-fired" refreshes the detail; a vanished reminder gives the new form', async () => {
  const r = reminder(9, { kind: 'once', fireDate: '2025-03-07', nextFireAt: '2025-03-07 18:00:00', timeOfDay: '18:00', note: '带伞' });
  const page = await openBrowse(suite, { table: { list_reminders: { value: [r] } } });
  await treeRow(page, '一次性任务').click();
  await page.click('.main-area .result-item');
  await page.waitForSelector('.reminder-head');
  await page.fill('[name=note]', ' 带伞和水 ');
  await clearCalls(page);
  await submit(page);
  await page.waitForFunction(() => document.querySelector('.toast')?.textContent === '提醒已更新');
  await flush(page);
  assert.deepEqual(await cmdTexts(page), [
    '{"cmd":"update_reminder","args":{"id":9,"title":"提醒9","note":"带伞和水","kind":"once","timeOfDay":"18:00","weekday":null,"fireDate":"2025-03-07"}}',
    '{"cmd":"list_reminders","args":{}}',
  ]);

  await setAnswers(page, { list_reminders: { value: [{ ...r, enabled: false, lastFiredAt: '2025-03-07 18:00:01' }] } });
  await emit(page, 'reminder-fired', 9);
  await page.waitForFunction(() => document.querySelector('.reminder-head .badge').textContent === '已完成');
  assert.equal(await page.textContent('.reminder-head .result-meta'), '单次 2025-03-07 18:00上次触发：2025-03-07 18:00');
  assert.equal(await page.$('.reminder-head button.switch'), null);
  assert.equal(await page.inputValue('[name=note]'), ' 带伞和水 ');

  await setAnswers(page, { list_reminders: { value: [] } });
  await emit(page, 'reminder-fired', 9);
  await page.waitForFunction(() => !document.querySelector('.reminder-head'));
  assert.deepEqual(await activeRows(page), ['新建任务']);
  assert.ok(await page.$('.reminder-form'));

  // A failed reload keeps what shows.
  await setAnswers(page, { list_reminders: { error: 'db' } });
  await emit(page, 'reminder-fired', 1);
  await page.waitForSelector('.toast');
  assert.equal(await toastText(page), '读取提醒列表失败：db');
  await page.context().close();
});

test('the new form persists while it stays selected', async () => {
  const page = await openBrowse(suite);
  await openForm(page);
  await page.fill('[name=title]', '草稿');
  await treeRow(page, '新建任务').click();
  await emit(page, 'show-reminders');
  await flush(page);
  assert.equal(await page.inputValue('[name=title]'), '草稿');
  await treeRow(page, '循环任务').click();
  await openForm(page);
  assert.equal(await page.inputValue('[name=title]'), '');
  await page.context().close();
});
