import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, openPage, calls, callTexts, clearCalls, emit, setAnswers, settle, flush, DEFAULT_SETTINGS } from './harness.js';

let suite;
before(async () => (suite = await startSuite()));
after(() => suite?.stop());

const toastText = (page) => page.evaluate(() => document.querySelector('.toast')?.textContent ?? null);
const theme = (page) => page.evaluate(() => document.documentElement.getAttribute('data-theme'));
const PAGE_CMDS = (c) => !c.cmd.startsWith('plugin:window|') && c.cmd !== '__ready' && c.cmd !== '__theme';

async function openSettings(table = {}, context = {}) {
  const page = await openPage(suite.browser, suite.url, { table: { list_summaries: { value: [] }, ...table }, context });
  await emit(page, 'show-settings');
  await page.waitForSelector('.settings-form');
  await clearCalls(page);
  return page;
}
const savedRecord = async (page) => (await calls(page, 'save_settings')).map((c) => c.args.settings).at(-1);

test('settings: every control writes its own JSON type; all 16 keys are sent', async () => {
  const page = await openSettings();
  assert.deepEqual(await page.$$eval('.settings-form .field > label', (ls) => ls.map((l) => l.textContent)), [
    'OpenAI API Key', 'API Base URL', '模型', '每日汇总时间（HH:MM，汇总前一天）', '每周汇总（汇总上周一至周日）',
    '空闲阈值（分钟，触发 AI 预处理）', '剪贴板轮询间隔（毫秒）', 'Markdown 汇总输出目录', '全局快捷键',
    '每日汇总提示词模板', '每周汇总提示词模板', '开关', '排重方式', '主题',
  ]);
  assert.equal(await page.getAttribute('[name=apiKey]', 'type'), 'password');
  assert.equal(await page.getAttribute('[name=markdownDir]', 'placeholder'), '留空则使用 文档/Korvane/daily');
  assert.equal(await page.textContent('.save-bar'), '保存设置数据库与设置文件位于 ~/.local/share/com.korvane.desktop/');
  assert.deepEqual(await page.$$eval('[name=weeklySummaryDay] option', (os) => os.map((o) => o.value + o.textContent)), [
    '1周一', '2周二', '3周三', '4周四', '5周五', '6周六', '7周日',
  ]);

  await page.fill('[name=apiKey]', 'sk-abc');
  await page.fill('[name=idleThresholdMin]', '');
  await page.fill('[name=pollIntervalMs]', '9999');
  await page.fill('[name=summaryTime]', '');
  await page.fill('[name=weeklySummaryTime]', '23:45');
  await page.selectOption('[name=weeklySummaryDay]', '7');
  await page.check('[name=autostart]');
  await page.uncheck('[name=aiAnswerEnabled]');
  await page.selectOption('[name=dedupScope]', 'all');
  await page.selectOption('[name=theme]', 'system');
  await page.fill('[name=promptTemplate]', '日 {date}\n{entries}');
  await page.click('.save-bar .primary');
  await page.waitForSelector('.toast');
  const sent = await savedRecord(page);
  assert.deepEqual(sent, {
    ...DEFAULT_SETTINGS,
    apiKey: 'sk-abc',
    idleThresholdMin: null,
    pollIntervalMs: 9999,
    summaryTime: '',
    weeklySummaryTime: '23:45',
    weeklySummaryDay: 7,
    autostart: true,
    aiAnswerEnabled: false,
    dedupScope: 'all',
    theme: 'system',
    promptTemplate: '日 {date}\n{entries}',
  });
  assert.deepEqual(Object.keys(sent), Object.keys(DEFAULT_SETTINGS));
  await page.fill('[name=idleThresholdMin]', '0');
  await page.click('.save-bar .primary');
  await page.waitForFunction(() => window.__fake.calls.filter((c) => c.includes('save_settings')).length === 2);
  assert.equal((await savedRecord(page)).idleThresholdMin, 0);
  await page.context().close();
});

test('settings save: caption while pending, reload then toast and theme; refusals keep values; a failed reload is masked', async () => {
  const page = await openSettings({ save_settings: { defer: true } }, { colorScheme: 'dark' });
  await page.selectOption('[name=theme]', 'light');
  assert.equal(await theme(page), 'dark', 'a theme choice shows only after saving');
  await page.click('.save-bar .primary');
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  assert.equal(await page.$eval('.save-bar .primary', (b) => `${b.textContent}|${b.disabled}`), '保存中…|true');
  await setAnswers(page, { get_settings: { value: { ...DEFAULT_SETTINGS, theme: 'light' } } });
  await settle(page, 'save_settings', null);
  await page.waitForSelector('.toast');
  assert.equal(await toastText(page), '设置已保存');
  assert.equal(await theme(page), 'light');
  assert.deepEqual((await calls(page, PAGE_CMDS)).map((c) => c.cmd), ['save_settings', 'get_settings']);
  assert.equal(await page.$eval('.save-bar .primary', (b) => `${b.textContent}|${b.disabled}`), '保存设置|false');

  await setAnswers(page, { save_settings: { error: '汇总时间格式应为 HH:MM' } });
  await page.fill('[name=summaryTime]', '');
  await page.click('.save-bar .primary');
  await page.waitForFunction(() => document.querySelector('.toast')?.textContent === '保存失败：汇总时间格式应为 HH:MM');
  assert.equal(await page.inputValue('[name=summaryTime]'), '');

  await setAnswers(page, { save_settings: { value: null }, get_settings: { error: 'gone' } });
  await page.click('.save-bar .primary');
  await page.waitForFunction(() => document.querySelector('.toast')?.textContent === '设置已保存');
  assert.equal(await theme(page), 'dark');
  await page.context().close();
});

test('settings edit the loaded record in place; a new record replaces the form', async () => {
  const page = await openSettings();
  await page.fill('[name=model]', 'gpt-edit');
  await page.click('button:text("← 返回分类浏览")');
  await page.waitForSelector('.browse-view');
  await page.click('.sidebar-footer button:text("⚙ 设置")');
  await page.waitForSelector('.settings-form');
  assert.equal(await page.inputValue('[name=model]'), 'gpt-edit');
  assert.deepEqual((await calls(page, PAGE_CMDS)).map((c) => c.cmd).filter((c) => c.includes('settings')), []);
  await page.context().close();

  // Unmatched values show an empty select and are sent unchanged.
  const odd = await openSettings({ get_settings: { value: { ...DEFAULT_SETTINGS, weeklySummaryDay: 9, theme: 'blue' } } });
  assert.deepEqual(await odd.$$eval('[name=weeklySummaryDay], [name=theme]', (ss) => ss.map((s) => s.selectedIndex)), [-1, -1]);
  await odd.click('.save-bar .primary');
  await odd.waitForSelector('.toast');
  const sent = await savedRecord(odd);
  assert.equal(sent.weeklySummaryDay, 9);
  assert.equal(sent.theme, 'blue');
  await odd.context().close();
});

test('settings that failed to load cannot be saved: the error shows until a load succeeds', async () => {
  // Saving the page defaults would replace the stored prompt templates with empty ones.
  const page = await openSettings({ get_settings: { error: 'not yet' } });
  const bar = () => page.evaluate(() => [document.querySelector('.save-bar .primary').disabled, document.querySelector('.save-bar .hint').textContent]);
  assert.deepEqual(await bar(), [true, '读取设置失败：not yet']);
  await page.click('.save-bar .primary', { force: true });
  await flush(page);
  assert.deepEqual(await callTexts(page, 'save_settings'), []);
  // Opening the page again tries the load again; once it succeeds the record can be saved.
  await page.click('button:text("← 返回分类浏览")');
  await page.waitForSelector('.browse-view');
  await setAnswers(page, { get_settings: { value: { ...DEFAULT_SETTINGS, promptTemplate: '每日模板 {date}' } } });
  await page.click('.sidebar-footer button:text("⚙ 设置")');
  await page.waitForFunction(() => document.querySelector('.save-bar .primary')?.disabled === false);
  assert.equal(await page.inputValue('[name=promptTemplate]'), '每日模板 {date}');
  await page.click('.save-bar .primary');
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.includes('save_settings')));
  assert.equal((await savedRecord(page)).promptTemplate, '每日模板 {date}');
  await page.context().close();
});

test('the folders named on the settings and about pages are the ones the native side put in the document', async () => {
  const data = '/srv/x "data" & <more>/com.korvane.desktop';
  const summaries = "/home/u/Документы/it's/Korvane";
  const attr = (t) => t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
  const page = await openPage(suite.browser, suite.url, {
    table: { list_summaries: { value: [] } },
    setup: (p) =>
      p.route(
        (url) => url.pathname === '/',
        async (route) => {
          const response = await route.fetch();
          const body = (await response.text()).replace(
            '</head>',
            `<meta name="korvane-data-dir" content="${attr(data)}" /><meta name="korvane-summary-dir" content="${attr(summaries)}" /></head>`,
          );
          await route.fulfill({ response, body });
        },
      ),
  });
  await emit(page, 'show-settings');
  await page.waitForSelector('.settings-form');
  assert.equal(await page.getAttribute('[name=markdownDir]', 'placeholder'), `留空则使用 ${summaries}/daily`);
  assert.equal(await page.textContent('.save-bar .hint'), `数据库与设置文件位于 ${data}/`);
  await emit(page, 'show-about');
  await page.waitForSelector('.about');
  const rows = await page.$$eval('.about .meta-row', (rs) => rs.map((r) => r.innerText.replace(/\s+/, '|')));
  assert.deepEqual(rows.slice(2), [`数据目录|${data}`, `汇总目录|${summaries}（可在设置中修改）`]);
  await page.context().close();
});

test('about: version asked on every visit, fixed texts, the site link and back without window operations', async () => {
  const page = await openPage(suite.browser, suite.url, { table: { 'plugin:app|version': { defer: true }, list_summaries: { value: [] } } });
  await emit(page, 'show-about');
  await page.waitForSelector('.about');
  assert.equal(await page.textContent('.about .version'), 'v1.0.0');
  await settle(page, 'plugin:app|version', { value: '1.2.3' });
  await page.waitForFunction(() => document.querySelector('.about .version').textContent === 'v1.2.3');
  const texts = await page.evaluate(() => ({
    logo: document.querySelector('.about .logo').textContent,
    accent: document.querySelector('.about .logo .dot-accent').textContent,
    slogan: document.querySelector('.about .slogan').textContent,
    desc: document.querySelector('.about .desc').innerText,
    rows: [...document.querySelectorAll('.about .meta-row')].map((r) => r.innerText.replace(/\s+/, '|')),
    link: document.querySelector('.about .link-btn').title,
  }));
  assert.deepEqual(texts, {
    logo: '栖语匣.',
    accent: '.',
    slogan: '个人信息搜索和蒸馏工具',
    desc: '常驻系统托盘的个人信息工具：自动收集剪贴板内容与手动记录的灵感， 经 AI 蒸馏为分类条目，支持全文搜索、每日 / 每周汇总和任务提醒。',
    rows: ['官网|korvane.com', '技术栈|GTK / WebKitGTK · Preact · SQLite', '数据目录|~/.local/share/com.korvane.desktop', '汇总目录|文档/Korvane（可在设置中修改）'],
    link: '在浏览器中打开',
  });

  await clearCalls(page);
  await page.click('.about .link-btn');
  await flush(page);
  assert.deepEqual(await callTexts(page, 'open_url'), ['{"cmd":"open_url","args":{"url":"https://korvane.com/"}}']);
  await setAnswers(page, { open_url: { error: '无法启动浏览器' } });
  await page.click('.about .link-btn');
  await page.waitForSelector('.toast');
  assert.equal(await toastText(page), '无法启动浏览器');

  await clearCalls(page);
  await page.click('.about button:text("← 返回分类浏览")');
  await page.waitForSelector('.browse-view');
  assert.deepEqual(await callTexts(page, (c) => c.cmd.startsWith('plugin:window|')), []);

  // A failed query on the next visit keeps v1.0.0 and shows nothing.
  await setAnswers(page, { 'plugin:app|version': { error: 'no' } });
  await page.click('.sidebar-footer button:text("关于")');
  await page.waitForSelector('.about');
  await page.waitForFunction(() => window.__fake.calls.filter((c) => c.includes('plugin:app|version')).length === 1);
  await flush(page);
  assert.equal(await page.textContent('.about .version'), 'v1.0.0');
  assert.notEqual(await toastText(page), 'no');
  await page.context().close();
});
