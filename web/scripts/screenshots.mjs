// Saves review screenshots of the built page (dist/) against the fake bridge with
// sample data: compact search and full mode, dark and light, into ../docs/.
// Usage: npx vite build && node scripts/screenshots.mjs
import { join } from 'node:path';
import { startSuite, openPage, emit, hit, DEFAULT_SETTINGS, WEB_ROOT } from '../test/browser/harness.js';

const DOCS = join(WEB_ROOT, '..', 'docs');
const HITS = [
  hit(12, { title: 'Rust 生命周期笔记', content: '生命周期标注只描述引用之间的关系，不会改变引用的实际存活时间。常见错误：返回局部变量的引用。', category: '代码', tags: '["rust","笔记"]', source: 'manual' }),
  hit(11, { title: 'https://example.com/articles/async-await', content: '一篇讲 async/await 与生命周期交互的文章，含大量示例代码。', category: '链接', tags: '["async"]' }),
  hit('2025-03-06', { docType: 'summary', title: '每日汇总 2025-03-06', content: '# 2025-03-06 汇总\n- 复习了生命周期与借用检查\n- 收藏两篇异步编程文章', source: 'summary', createdAt: '2025-03-06 00:00:00' }),
  hit(9, { title: '周会待办', content: '整理生命周期相关的问题清单，周五前发给团队。', category: '待办', source: 'clipboard' }),
];

const suite = await startSuite();
try {
  for (const theme of ['dark', 'light']) {
    const table = {
      get_settings: { value: { ...DEFAULT_SETTINGS, theme } },
      search: { value: HITS },
      ai_answer: { value: '根据检索结果：\n1. 生命周期标注描述引用间的关系；\n2. 不要返回局部变量的引用。' },
    };
    const page = await openPage(suite.browser, suite.url, { table, context: { reducedMotion: 'reduce' } });
    await page.fill('.search-input', '生命周期');
    await page.waitForSelector('.result-item >> nth=3');
    await page.press('.search-input', 'Enter');
    await page.waitForFunction(() => document.querySelector('.ai-answer')?.textContent.startsWith('根据'));
    await page.fill('.note-input', '周末读完《Rust 异步编程》第三章');
    await page.screenshot({ path: join(DOCS, `page-compact-${theme}.png`) });
    await page.context().close();

    const full = await openPage(suite.browser, suite.url, { table, context: { viewport: { width: 1080, height: 720 }, reducedMotion: 'reduce' } });
    await full.click('.header .icon-btn[title="最大化（分类浏览）"]');
    await full.waitForSelector('.browse-view');
    await emit(full, 'app-alert', { heading: '任务提醒', title: '喝水休息一下', note: '站起来走动五分钟\n顺便看看窗外' });
    await emit(full, 'app-alert', { heading: '每日汇总完成', title: '2025-03-06 的汇总已生成', note: '' });
    await full.screenshot({ path: join(DOCS, `page-full-${theme}.png`) });
    await full.context().close();
  }
} finally {
  await suite.stop();
}
console.log(`screenshots written to ${DOCS}`);
