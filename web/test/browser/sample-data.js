// Sample data of a person's first days with the program: hits, entries, a summary and reminders,
// as the native side answers them. The review screenshots and the look checks share it.
import { hit, entry } from './harness.js';
import { STATS } from './browse-fixture.js';

export const HITS = [
  hit(12, { title: 'Rust 生命周期笔记', content: '生命周期标注只描述引用之间的关系，不会改变引用的实际存活时间。常见错误：返回局部变量的引用。', category: '代码', tags: '["rust","笔记"]', source: 'manual' }),
  hit(11, { title: 'https://example.com/articles/async-await', content: '一篇讲 async/await 与生命周期交互的文章，含大量示例代码。', category: '链接', tags: '["async"]' }),
  hit('2025-03-06', { docType: 'summary', title: '每日汇总 2025-03-06', content: '# 2025-03-06 汇总\n- 复习了生命周期与借用检查\n- 收藏两篇异步编程文章', source: 'summary', createdAt: '2025-03-06 00:00:00' }),
  hit(9, { title: '周会待办', content: '整理生命周期相关的问题清单，周五前发给团队。', category: '待办', source: 'clipboard' }),
];

export const ENTRIES = [
  entry(58, { title: 'Rust 生命周期笔记', cleanContent: '生命周期标注只描述引用之间的关系，不会改变引用的实际存活时间。', category: '代码', tags: '["rust","笔记"]', source: 'manual', createdAt: '2025-03-07 08:41:12' }),
  entry(57, { title: '周会待办', cleanContent: '整理生命周期相关的问题清单，周五前发给团队。', category: '待办', tags: '["工作"]', source: 'clipboard', createdAt: '2025-03-07 08:12:40' }),
  entry(56, { rawContent: 'https://example.com/articles/async-await 一篇讲 async/await 与生命周期交互的文章', category: '链接', tags: '["async"]', source: 'clipboard', createdAt: '2025-03-06 22:03:05' }),
  entry(55, { title: '读书：《设计数据密集型应用》第五章', cleanContent: '复制的三种方式：单主、多主、无主；读自己的写、单调读、一致前缀读。', category: '文章', tags: '["分布式"]', source: 'clipboard', createdAt: '2025-03-06 20:15:51' }),
  entry(54, { rawContent: '周末去植物园拍早樱', category: '灵感', tags: '[]', source: 'manual', createdAt: '2025-03-06 12:30:09' }),
  ...Array.from({ length: 40 }, (_, i) =>
    entry(53 - i, { title: `剪贴板片段 ${53 - i}`, cleanContent: '一段较早收集的剪贴板文本，用于展示分页。', category: '其他', tags: '[]', source: 'clipboard', createdAt: '2025-03-05 10:00:00' }),
  ),
];

export const SUMMARY = {
  date: '2025-03-06',
  content: [
    '# 2025-03-06 每日汇总',
    '',
    '## 今日要点',
    '- 复习了 **生命周期** 与借用检查，整理了 `&mut` 的常见错误',
    '- 收藏两篇异步编程文章：[async/await 详解](https://example.com/articles/async-await)',
    '1. 周会前整理问题清单',
    '',
    '---',
    '',
    '## 代码片段',
    '```rust',
    'fn longest<\'a>(x: &\'a str, y: &\'a str) -> &\'a str {',
    '    if x.len() > y.len() { x } else { y }',
    '}',
    '```',
    '',
    '> 原文中的 <script> 标签只会原样显示。',
  ].join('\n'),
  markdownPath: '/home/user/文档/Korvane/daily/2025-03-06.md',
  status: 'done',
  createdAt: '2025-03-07 00:15:04',
};
export const SUMMARIES = [SUMMARY, { ...SUMMARY, date: '2025-03-05', createdAt: '2025-03-06 00:15:02' }, { ...SUMMARY, date: '2025-W09', createdAt: '2025-03-03 00:15:09' }];

export const reminder = (id, f) => ({ id, note: '', weekday: null, fireDate: null, enabled: true, lastFiredAt: null, createdAt: '2025-03-01 10:00:00', ...f });
export const REMINDERS = [
  reminder(1, { title: '喝水休息一下', note: '站起来走动五分钟', kind: 'daily', timeOfDay: '15:30', nextFireAt: '2025-03-07 15:30:00' }),
  reminder(2, { title: '周报', note: '汇总本周进展，发给团队', kind: 'weekly', weekday: 5, timeOfDay: '17:00', nextFireAt: '2025-03-07 17:00:00' }),
  reminder(3, { title: '晨间站会', kind: 'daily', timeOfDay: '09:30', nextFireAt: '2025-03-08 09:30:00', enabled: false }),
  reminder(4, { title: '交房租', kind: 'once', fireDate: '2025-03-10', timeOfDay: '10:00', nextFireAt: '2025-03-10 10:00:00' }),
];

export const BROWSE = {
  get_tree_stats: { value: { ...STATS, totalEntries: 45, byCategory: [{ key: '其他', count: 40 }, { key: '代码', count: 1 }, { key: '待办', count: 1 }, { key: '链接', count: 1 }, { key: '文章', count: 1 }, { key: '灵感', count: 1 }], bySource: [{ key: 'clipboard', count: 43 }, { key: 'manual', count: 2 }] } },
  count_today_entries: { value: 2 },
  list_summaries: { value: SUMMARIES },
  get_summary: { value: SUMMARY },
  list_reminders: { value: REMINDERS },
};
