import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, openPage, calls, callTexts, clearCalls, emit, setAnswers, flush, DEFAULT_SETTINGS } from './harness.js';

let suite;
before(async () => (suite = await startSuite()));
after(() => suite?.stop());

const T0 = new Date('2025-03-07T09:00:00');
const at = (ms) => new Date(T0.getTime() + ms);

/** Opens the page with the clock paused at T0 + 10 s (after start-up). */
async function pausedPage(options = {}) {
  const page = await openPage(suite.browser, suite.url, { clock: { time: T0 }, ...options });
  await page.clock.pauseAt(at(10_000));
  return page;
}

const WIN = (c) => c.cmd.startsWith('plugin:window|') && c.cmd !== 'plugin:window|is_maximized';
const headerButtons = (page) => page.$$eval('.header .icon-btn', (bs) => bs.map((b) => `${b.textContent.trim()}|${b.title}`));
const theme = (page) => page.evaluate(() => document.documentElement.getAttribute('data-theme'));
const toastText = (page) => page.evaluate(() => document.querySelector('.toast')?.textContent ?? null);

test('start-up: settings, window state, then the ready signal; the theme follows the settings', async () => {
  const page = await openPage(suite.browser, suite.url, { table: { get_settings: { value: { ...DEFAULT_SETTINGS, theme: 'light' } } } });
  const cmds = (await calls(page)).map((c) => c.cmd);
  assert.deepEqual(cmds.filter((c) => c !== 'plugin:window|is_maximized' && c !== '__theme'), ['get_settings', 'get_window_state', '__ready']);
  assert.equal(await theme(page), 'light');
  assert.deepEqual(await headerButtons(page), ['⛶|最大化（分类浏览）', '✕|关闭到托盘（Esc）']);
  assert.equal(await page.textContent('.header .drag'), '栖语匣 个人信息搜索和蒸馏工具 v1.0');
  assert.equal(await page.getAttribute('.header .drag', 'data-korvane-drag-region'), '');
  await page.context().close();
});

test('theme table: empty, system (following the scheme), light, unknown text; the native side is told which', async () => {
  // setting, data-theme at first, data-theme after the system turns light, what the native side hears
  const table = [
    ['', 'dark', 'dark', 'dark'],
    ['system', 'dark', 'light', 'system'],
    ['light', 'light', 'light', 'light'],
    ['blue', 'blue', 'blue', 'dark'],
  ];
  for (const [setting, first, afterFlip, told] of table) {
    const page = await openPage(suite.browser, suite.url, {
      context: { colorScheme: 'dark' },
      table: { get_settings: { value: { ...DEFAULT_SETTINGS, theme: setting } } },
    });
    await page.waitForFunction((t) => document.documentElement.getAttribute('data-theme') === t, first);
    await page.emulateMedia({ colorScheme: 'light' });
    // The media query's change event is dispatched with the next rendered frame, not at once.
    await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
    await flush(page);
    assert.equal(await theme(page), afterFlip, `theme "${setting}" after the system turns light`);
    assert.deepEqual((await calls(page, '__theme')).map((c) => c.text), [`{"cmd":"__theme","args":{"theme":"${told}"}}`], setting);
    await page.context().close();
  }
});

test('a failed settings load gives the dark theme and a toast with the plain error text', async () => {
  const page = await openPage(suite.browser, suite.url, { context: { colorScheme: 'light' }, table: { get_settings: { error: 'boom' } } });
  await page.waitForSelector('.toast');
  assert.equal(await toastText(page), '读取设置失败：boom');
  assert.equal(await theme(page), 'dark');
  await page.context().close();
});

test('toast: a newer one replaces the older and goes 2,600 ms after it showed', async () => {
  const page = await pausedPage({ table: { add_entry: { error: 'a' } } });
  await page.fill('.note-input', 'x');
  await page.click('.manual-input button');
  await flush(page);
  assert.equal(await toastText(page), '记录失败：a');
  await page.clock.runFor(1000);
  await setAnswers(page, { add_entry: { error: 'b' } });
  await page.click('.manual-input button');
  await flush(page);
  assert.equal(await toastText(page), '记录失败：b');
  await page.clock.runFor(2599);
  assert.equal(await toastText(page), '记录失败：b');
  await page.clock.runFor(1);
  assert.equal(await toastText(page), null);
  await page.context().close();
});

test('alert queue: count on the button, note only when given, text never parsed as markup', async () => {
  const page = await openPage(suite.browser, suite.url);
  await emit(page, 'app-alert', { heading: '任务提醒', title: '<b>x</b>', note: '第一行\n<img src=x onerror="window.__pwned=1">' });
  await emit(page, 'app-alert', { heading: '每日汇总完成', title: '2025-03-07 的汇总已生成', note: '' });
  const card = () =>
    page.evaluate(() => {
      const q = (s) => document.querySelector(s)?.textContent ?? null;
      return [q('.alert-heading'), q('.alert-title'), q('.alert-note'), q('.alert-btn')];
    });
  assert.deepEqual(await card(), ['🔔 任务提醒', '<b>x</b>', '第一行\n<img src=x onerror="window.__pwned=1">', '知道了（还有 1 条）']);
  assert.equal(await page.$$eval('.alert-card b, .alert-card img', (e) => e.length), 0);
  await page.click('.alert-overlay', { position: { x: 5, y: 5 } }); // outside the card: nothing
  assert.equal((await card())[0], '🔔 任务提醒');
  await page.click('.alert-btn');
  assert.deepEqual(await card(), ['🔔 每日汇总完成', '2025-03-07 的汇总已生成', null, '知道了']);
  await emit(page, 'app-alert', { heading: 'c', title: 't', note: 'n' });
  assert.equal((await card())[3], '知道了（还有 1 条）');
  assert.equal(await page.evaluate(() => window.__pwned ?? null), null);
  await page.context().close();
});

test('Esc drops the oldest card, hides the window when none shows, and waits for an input method', async () => {
  const page = await openPage(suite.browser, suite.url);
  for (const h of ['a', 'b', 'c']) await emit(page, 'app-alert', { heading: h, title: 't', note: '' });
  await clearCalls(page);
  await page.focus('.search-input');
  await page.keyboard.press('Escape');
  assert.equal(await page.textContent('.alert-heading'), '🔔 b');
  assert.equal(await page.textContent('.alert-btn'), '知道了（还有 1 条）');

  const composingEsc = () =>
    page.evaluate(() =>
      document.querySelector('.search-input').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', isComposing: true, bubbles: true })),
    );
  await composingEsc();
  assert.equal(await page.textContent('.alert-heading'), '🔔 b');

  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');
  assert.equal(await page.$('.alert-overlay'), null);
  assert.deepEqual(await callTexts(page), []);
  await composingEsc();
  await page.keyboard.press('Escape');
  await flush(page);
  assert.deepEqual(await callTexts(page), ['{"cmd":"plugin:window|hide","args":{}}']);
  await page.click('.header .icon-btn[title="关闭到托盘（Esc）"]');
  assert.equal((await callTexts(page)).length, 2);
  await page.context().close();
});

const size = (w, h, unit) => `{"cmd":"plugin:window|set_size","args":{"width":${w},"height":${h},"unit":"${unit}"}}`;
const CENTER = '{"cmd":"plugin:window|center","args":{}}';
const FULL = ['🗕|还原（精简搜索）', '🗖|最大化（不遮挡任务栏）', '✕|关闭到托盘（Esc）'];
const COMPACT = ['⛶|最大化（分类浏览）', '✕|关闭到托盘（Esc）'];

test('shell events choose the view and re-apply the window mode from the cache', async () => {
  const table = [
    // event, from full mode?, view root that shows, header
    ['focus-search', false, '.search-input-row', COMPACT],
    ['focus-search', true, '.search-input-row', COMPACT],
    ['show-settings', false, '.settings-form', FULL],
    ['show-summary', false, '.browse-view', FULL],
    ['show-reminders', false, '.browse-view', FULL],
    ['show-about', true, '.about', FULL],
  ];
  for (const [event, fromFull, root, header] of table) {
    const page = await openPage(suite.browser, suite.url);
    if (fromFull) {
      await page.click('.header .icon-btn[title="最大化（分类浏览）"]');
      await page.waitForFunction(() => window.__fake.calls.some((c) => c.includes('plugin:window|center')));
    }
    await clearCalls(page);
    await emit(page, event);
    await page.waitForSelector(root, { state: 'attached' });
    await page.waitForFunction(() => window.__fake.calls.some((c) => c.includes('plugin:window|center')));
    const compact = root === '.search-input-row';
    assert.deepEqual(await callTexts(page, WIN), [compact ? size(760, 560, 'logical') : size(1080, 720, 'logical'), CENTER], event);
    assert.deepEqual(await headerButtons(page), header, event);
    await page.context().close();
  }
});

test('the same view is not re-created, but the window is sized again; saved sizes are physical', async () => {
  const saved = { compactWidth: 1520, compactHeight: 1120, fullWidth: 2160, fullHeight: 1440, x: 0, y: 0 };
  const page = await openPage(suite.browser, suite.url, { table: { get_window_state: { value: saved } } });
  await page.fill('.search-input', 'typed');
  await clearCalls(page);
  await emit(page, 'focus-search');
  await page.waitForFunction(() => window.__fake.calls.length >= 2);
  assert.equal(await page.inputValue('.search-input'), 'typed');
  assert.deepEqual(await callTexts(page, WIN), [size(1520, 1120, 'physical'), '{"cmd":"plugin:window|set_position","args":{"x":0,"y":0}}']);

  await clearCalls(page);
  await emit(page, 'show-reminders');
  await page.waitForSelector('.browse-view');
  await page.waitForFunction(() => window.__fake.calls.length >= 2);
  assert.deepEqual(await callTexts(page, WIN), [size(2160, 1440, 'physical'), '{"cmd":"plugin:window|set_position","args":{"x":0,"y":0}}']);
  // Back to compact: a new search view, empty.
  await page.click('.header .icon-btn[title="还原（精简搜索）"]');
  assert.equal(await page.inputValue('.search-input'), '');
  assert.equal(await page.textContent('.results'), '输入关键词开始搜索');
  assert.equal(await page.evaluate(() => document.activeElement?.className), 'search-input');
  await page.context().close();
});

const SAVE = (c) => c.cmd === 'save_window_state';

test('geometry: a burst saves once 400 ms after the last notification, for the current mode only', async () => {
  const saved = { compactWidth: 800, compactHeight: 600, fullWidth: null, fullHeight: null, x: 5, y: 6 };
  const page = await pausedPage({
    table: {
      get_window_state: { value: saved },
      'plugin:window|inner_size': { value: { width: 1200, height: 800 } },
      'plugin:window|outer_position': { value: { x: 40, y: 50 } },
    },
  });
  await page.click('.header .icon-btn[title="最大化（分类浏览）"]');
  for (let i = 0; i < 4; i++) {
    await emit(page, i % 2 ? 'window:moved' : 'window:resized', {});
    await page.clock.runFor(300);
  }
  assert.deepEqual(await callTexts(page, SAVE), []);
  await page.clock.runFor(99);
  await flush(page);
  assert.deepEqual(await callTexts(page, SAVE), []);
  await page.clock.runFor(1);
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.includes('save_window_state')));
  assert.deepEqual(await callTexts(page, SAVE), [
    '{"cmd":"save_window_state","args":{"state":{"compactWidth":800,"compactHeight":600,"fullWidth":1200,"fullHeight":800,"x":40,"y":50}}}',
  ]);
  // The cache now holds the new full size: the next full-mode entry uses it.
  await emit(page, 'show-about');
  await page.waitForFunction(() => window.__fake.calls.filter((c) => c.includes('set_size')).length >= 2);
  assert.equal((await callTexts(page, 'plugin:window|set_size')).pop(), size(1200, 800, 'physical'));
  await page.context().close();
});

test('geometry: maximised saves nothing; a mode switch and back within 400 ms saves once, for compact', async () => {
  const page = await pausedPage({ table: { 'plugin:window|is_maximized': { value: true } } });
  await emit(page, 'window:resized', {});
  await page.clock.runFor(400);
  await flush(page);
  assert.deepEqual(await callTexts(page, SAVE), []);
  await setAnswers(page, { 'plugin:window|is_maximized': { value: false } });

  await page.click('.header .icon-btn[title="最大化（分类浏览）"]');
  await emit(page, 'window:resized', {});
  await page.clock.runFor(200);
  await page.click('.header .icon-btn[title="还原（精简搜索）"]');
  await emit(page, 'window:resized', {});
  await page.clock.runFor(400);
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.includes('save_window_state')));
  assert.deepEqual(await callTexts(page, SAVE), [
    '{"cmd":"save_window_state","args":{"state":{"compactWidth":760,"compactHeight":560,"fullWidth":null,"fullHeight":null,"x":100,"y":80}}}',
  ]);
  await page.context().close();
});

test('maximise button: asks once, flips only when the call succeeds', async () => {
  const page = await openPage(suite.browser, suite.url, { table: { 'plugin:window|maximize': { error: 'no' } } });
  await page.click('.header .icon-btn[title="最大化（分类浏览）"]');
  await page.click('.header .icon-btn[title="最大化（不遮挡任务栏）"]');
  await flush(page);
  assert.deepEqual(await headerButtons(page), FULL);
  await setAnswers(page, { 'plugin:window|maximize': { value: null } });
  await page.click('.header .icon-btn[title="最大化（不遮挡任务栏）"]');
  await page.waitForSelector('.header .icon-btn[title="还原窗口"]');
  assert.equal(await page.textContent('.header .icon-btn[title="还原窗口"]'), '🗗');
  await page.click('.header .icon-btn[title="还原窗口"]');
  await page.waitForSelector('.header .icon-btn[title="最大化（不遮挡任务栏）"]');
  assert.equal((await calls(page, 'plugin:window|is_maximized')).length, 1);
  assert.deepEqual(
    (await calls(page, ['plugin:window|maximize', 'plugin:window|unmaximize'])).map((c) => c.cmd),
    ['plugin:window|maximize', 'plugin:window|maximize', 'plugin:window|unmaximize'],
  );
  await page.context().close();
});

test('drag region: a press on the strip moves, a double press toggles, a press on a child does nothing', async () => {
  const page = await openPage(suite.browser, suite.url);
  await clearCalls(page);
  const strip = await page.$('.header .drag');
  const box = await strip.boundingBox();
  await page.mouse.click(box.x + box.width - 20, box.y + 10);
  await page.mouse.dblclick(box.x + box.width - 20, box.y + 10);
  await page.click('.app-title');
  await page.mouse.click(box.x + box.width - 20, box.y + 10, { button: 'right' });
  await flush(page);
  assert.deepEqual(
    (await calls(page)).map((c) => c.cmd),
    ['plugin:window|start_dragging', 'plugin:window|start_dragging', 'plugin:window|internal_toggle_maximize'],
  );
  await page.context().close();
});

test('a card that comes forward while the user types keeps the keys away: only a click, Esc or a later key press closes it', async () => {
  const page = await pausedPage({ table: { search: { value: [{ docType: 'entry', docId: '1', title: 't', content: 'c', category: '', tags: '', source: 'manual', createdAt: '', rank: 0 }] } } });
  await page.fill('.search-input', 'q');
  await page.clock.runFor(300);
  await page.waitForSelector('.result-item');
  await clearCalls(page);
  const state = () =>
    page.evaluate(() => ({
      title: document.querySelector('.alert-title')?.textContent ?? null,
      button: document.querySelector('.alert-btn')?.textContent ?? null,
      focused: document.activeElement?.className ?? null,
      box: document.querySelector('.search-input').value,
    }));
  await emit(page, 'app-alert', { heading: '任务提醒', title: '第一条', note: '' });
  await emit(page, 'app-alert', { heading: '任务提醒', title: '第二条', note: '' });

  // Letters, spaces and Enter typed on: the first card stays, nothing reaches the page behind.
  for (const key of ['h', 'i', 'Space', 'Enter', 'x', 'Space', 'Enter', 'NumpadEnter']) await page.keyboard.press(key);
  await flush(page);
  assert.deepEqual(await state(), { title: '第一条', button: '知道了（还有 1 条）', focused: 'alert-card', box: 'q' });
  // A Tab then Enter typed in the same burst does not press the button either.
  await page.keyboard.press('Tab');
  assert.equal((await state()).focused, 'alert-btn');
  await page.clock.runFor(999);
  for (const key of ['Enter', 'Space']) await page.keyboard.press(key);
  assert.equal((await state()).title, '第一条');
  // A key press on the button a second after the card came is the user's own.
  await page.clock.runFor(1);
  await page.keyboard.press('Enter');
  await flush(page);
  // The next card holds the focus itself again, guarded as the first.
  assert.deepEqual(await state(), { title: '第二条', button: '知道了', focused: 'alert-card', box: 'q' });
  await page.keyboard.press('Enter');
  await page.keyboard.press('Space');
  assert.equal((await state()).title, '第二条');
  // A click closes a card at once; the focus goes back where it was.
  await page.click('.alert-btn');
  assert.deepEqual(await state(), { title: null, button: null, focused: 'search-input', box: 'q' });
  // And so does Esc.
  await emit(page, 'app-alert', { heading: '任务提醒', title: '第三条', note: '' });
  await page.keyboard.press('Escape');
  assert.deepEqual(await state(), { title: null, button: null, focused: 'search-input', box: 'q' });
  await flush(page);
  assert.deepEqual(await callTexts(page), []);
  await page.context().close();
});

test('a card with a long note fits the smallest window and can be dismissed; while it shows it has the keyboard', async () => {
  const page = await openPage(suite.browser, suite.url, { context: { viewport: { width: 720, height: 500 } }, table: { search: { value: [{ docType: 'entry', docId: '1', title: 't', content: 'c', category: '', tags: '', source: 'manual', createdAt: '', rank: 0 }] } } });
  await page.fill('.search-input', 'q');
  await page.waitForSelector('.result-item');
  await clearCalls(page);
  const note = '汇总失败：' + 'connection refused; '.repeat(115);
  assert.ok(note.length > 2300);
  await emit(page, 'app-alert', { heading: '每日汇总失败', title: '2025-03-06 的汇总未能生成', note });
  await emit(page, 'app-alert', { heading: '任务提醒', title: '第二张', note: 'x'.repeat(3000) });

  const layout = await page.evaluate(() => {
    const card = document.querySelector('.alert-card').getBoundingClientRect();
    const button = document.querySelector('.alert-btn').getBoundingClientRect();
    const noteEl = document.querySelector('.alert-note');
    return {
      cardInside: card.top >= 0 && card.bottom <= innerHeight,
      buttonInside: button.top >= 0 && button.bottom <= innerHeight,
      noteScrolls: noteEl.scrollHeight > noteEl.clientHeight && getComputedStyle(noteEl).overflowY === 'auto',
      focused: document.activeElement?.className,
    };
  });
  assert.deepEqual(layout, { cardInside: true, buttonInside: true, noteScrolls: true, focused: 'alert-card' });

  // Keys meant for the search box do not reach it under the card: typing changes nothing there.
  await page.keyboard.type('zz');
  assert.equal(await page.inputValue('.search-input'), 'q');
  await page.evaluate(() => document.querySelector('.search-input').focus());
  assert.equal(await page.evaluate(() => document.activeElement?.className), 'alert-card');
  await page.mouse.click(20, 250); // the veil beside the card
  await page.keyboard.press('Enter'); // neither the card's button nor the search box
  await flush(page);
  assert.deepEqual(await callTexts(page, (c) => c.cmd === 'ai_answer'), []);
  assert.equal(await page.textContent('.alert-title'), '2025-03-06 的汇总未能生成');
  await page.click('.alert-btn');
  assert.equal(await page.textContent('.alert-title'), '第二张');

  // The pointer dismisses the last card; the keyboard goes back to the search box.
  await page.click('.alert-btn');
  assert.equal(await page.$('.alert-overlay'), null);
  assert.equal(await page.evaluate(() => document.activeElement?.className), 'search-input');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.includes('"ai_answer"')));
  await page.context().close();
});
