// Saves review screenshots of the built page (dist/) against the fake bridge with
// sample data into ../docs/: compact search and full mode with alerts (dark and light),
// and the browse view, a summary, the reminders and the settings page (light).
// Usage: npx vite build && node scripts/screenshots.mjs
import { join } from 'node:path';
import { startSuite, openPage, emit, setAnswers, DEFAULT_SETTINGS, WEB_ROOT } from '../test/browser/harness.js';
import { entryList } from '../test/browser/browse-fixture.js';
import { HITS, ENTRIES, BROWSE } from '../test/browser/sample-data.js';

const DOCS = join(WEB_ROOT, '..', 'docs');
const suite = await startSuite();
const shot = (page, name) => page.screenshot({ path: join(DOCS, name) });
const clock = { time: new Date('2025-03-07T09:05:01') };
try {
  for (const theme of ['dark', 'light']) {
    const table = {
      get_settings: { value: { ...DEFAULT_SETTINGS, theme } },
      search: { value: HITS },
      ai_answer: { value: '根据检索结果：\n1. 生命周期标注描述引用间的关系；\n2. 不要返回局部变量的引用。' },
    };
    const page = await openPage(suite.browser, suite.url, { table, context: { reducedMotion: 'reduce', locale: 'zh-CN' } });
    await page.fill('.search-input', '生命周期');
    await page.waitForSelector('.result-item >> nth=3');
    await page.press('.search-input', 'Enter');
    await page.waitForFunction(() => document.querySelector('.ai-answer')?.textContent.startsWith('根据'));
    await page.fill('.note-input', '周末读完《Rust 异步编程》第三章');
    await shot(page, `page-compact-${theme}.png`);
    await page.context().close();

    const full = await openPage(suite.browser, suite.url, { table: { ...table, ...BROWSE }, clock, context: { viewport: { width: 1080, height: 720 }, reducedMotion: 'reduce', locale: 'zh-CN' } });
    await setAnswers(full, { list_entries_filtered: entryList });
    await full.evaluate((d) => (window.__entries = d), ENTRIES);
    await full.click('.header .icon-btn[title="最大化（分类浏览）"]');
    await full.waitForSelector('.browse-view .result-item');
    await shot(full, `page-browse-${theme}.png`);
    await emit(full, 'app-alert', { heading: '任务提醒', title: '喝水休息一下', note: '站起来走动五分钟\n顺便看看窗外' });
    await emit(full, 'app-alert', { heading: '每日汇总完成', title: '2025-03-06 的汇总已生成', note: '' });
    await shot(full, `page-full-${theme}.png`);
    await full.keyboard.press('Escape');
    await full.keyboard.press('Escape');
    if (theme === 'light') {
      await full.click('.tree-item:has(.txt:text-is("每日汇总"))');
      await full.click('.main-area .result-item');
      await full.waitForSelector('.summary-content h1');
      await shot(full, 'page-summary-light.png');
      await full.click('.tree-item:has(.txt:text-is("循环任务"))');
      await full.waitForSelector('.main-area .result-item');
      await shot(full, 'page-reminders-light.png');
      await full.click('.main-area .result-item >> nth=1');
      await full.waitForSelector('.reminder-head');
      await shot(full, 'page-reminder-detail-light.png');
      await full.click('.sidebar-footer button:text("⚙ 设置")');
      await full.waitForSelector('.settings-form');
      await full.fill('[name=apiKey]', 'sk-example-key');
      await shot(full, 'page-settings-light.png');
      await full.click('button:text("← 返回分类浏览")');
      await full.click('.sidebar-footer button:text("关于")');
      await full.waitForSelector('.about');
      await shot(full, 'page-about-light.png');
    }
    await full.context().close();
  }
} finally {
  await suite.stop();
}
console.log(`screenshots written to ${DOCS}`);
