import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  sourceLabel,
  truncate,
  cutText,
  summaryTitle,
  reminderScheduleText,
  reminderStatusText,
} from '../../src/services/labels.js';
import { categoryList, weekdayNames } from '../../src/services/constants.js';

test('sourceLabel', () => {
  const table = [
    ['clipboard', '剪贴板'],
    ['manual', '灵感'],
    ['summary', '汇总'],
    ['', ''],
    ['web', 'web'],
    ['toString', 'toString'],
  ];
  for (const [k, v] of table) assert.equal(sourceLabel(k), v, k);
});

test('truncate counts UTF-16 units', () => {
  const a240 = 'a'.repeat(240);
  const table = [
    [[a240], a240],
    [['a'.repeat(241)], a240 + '…'],
    [['abcdef', 3], 'abc…'],
    [['abc', 3], 'abc'],
    [['', 3], ''],
    // 😀 is two units: a cut that would split it ends before it.
    [['a😀b', 2], 'a…'],
    [['a😀b', 3], 'a😀…'],
    [['😀😀', 4], '😀😀'],
    [['😀😀😀', 3], '😀…'],
  ];
  for (const [args, expected] of table) assert.equal(truncate(...args), expected, JSON.stringify(args));
});

test('cutText never splits a UTF-16 pair', () => {
  const a39 = 'a'.repeat(39);
  const table = [
    // [text, max, expected]
    [a39 + '😀b', 40, a39],
    [a39 + '😀b', 41, a39 + '😀'],
    ['a'.repeat(38) + '😀b', 40, 'a'.repeat(38) + '😀'],
    ['😀', 1, ''],
    ['😀', 2, '😀'],
    ['abc', 40, 'abc'],
    ['abcdef', 3, 'abc'],
    ['', 3, ''],
    [null, 3, ''],
    [undefined, 3, ''],
    ['2025-03-07 09:05:01', 16, '2025-03-07 09:05'],
    // Cuts at a broken half keep the page's own measure: nothing follows to pair it with.
    ['ab\ud83dc', 3, 'ab\ud83d'],
    ['a\ude00bc', 2, 'a\ude00'],
    // 👍🏽 is two pairs: the cut may fall between them, never inside one.
    ['x👍🏽', 3, 'x👍'],
    ['x👍🏽', 4, 'x👍'],
  ];
  for (const [text, max, expected] of table) {
    const cut = cutText(text, max);
    assert.equal(cut, expected, JSON.stringify([text, max]));
  }
  // Every cut of a text of pairs is well formed.
  const mixed = 'a😀bc😀😀d🎉';
  for (let max = 0; max <= mixed.length; max++) {
    assert.ok(cutText(mixed, max).isWellFormed(), `cut at ${max}`);
    assert.ok(truncate(mixed, max).isWellFormed(), `truncate at ${max}`);
  }
});

test('summaryTitle', () => {
  const table = [
    ['2024-W05', '每周汇总 2024-W05'],
    ['2024-W5', '每日汇总 2024-W5'],
    ['2024-01-05', '每日汇总 2024-01-05'],
    ['2024-W052', '每日汇总 2024-W052'],
    ['2024-W٠٥', '每日汇总 2024-W٠٥'],
  ];
  for (const [k, v] of table) assert.equal(summaryTitle(k), v);
});

test('reminderScheduleText', () => {
  const table = [
    [{ kind: 'daily', timeOfDay: '07:30' }, '每天 07:30'],
    [{ kind: 'weekly', weekday: 1, timeOfDay: '09:00' }, '每周一 09:00'],
    [{ kind: 'weekly', weekday: 6, timeOfDay: '09:00' }, '每周六 09:00'],
    [{ kind: 'weekly', weekday: null, timeOfDay: '09:00' }, '每周日 09:00'],
    [{ kind: 'once', fireDate: '2025-03-07', timeOfDay: '09:00' }, '单次 2025-03-07 09:00'],
    [{ kind: 'once', fireDate: null, timeOfDay: '09:00' }, '单次  09:00'],
  ];
  for (const [r, v] of table) assert.equal(reminderScheduleText(r), v, JSON.stringify(r));
});

test('reminderStatusText', () => {
  const table = [
    [{ enabled: true, kind: 'once', lastFiredAt: null }, '待触发'],
    [{ enabled: true, kind: 'daily', lastFiredAt: '2025-03-07 09:00:00' }, '待触发'],
    [{ enabled: false, kind: 'weekly', lastFiredAt: null }, '已停用'],
    [{ enabled: false, kind: 'daily', lastFiredAt: '2025-03-07 09:00:00' }, '已停用'],
    [{ enabled: false, kind: 'once', lastFiredAt: '2025-03-07 09:00:00' }, '已完成'],
    [{ enabled: false, kind: 'once', lastFiredAt: null }, '已错过'],
  ];
  for (const [r, v] of table) assert.equal(reminderStatusText(r), v, JSON.stringify(r));
});

test('constants', () => {
  assert.deepEqual(categoryList, ['灵感', '代码', '文章', '链接', '待办', '其他']);
  assert.deepEqual(weekdayNames, ['周日', '周一', '周二', '周三', '周四', '周五', '周六']);
});

test('todayDate is the local date near midnight, not the UTC one', () => {
  const labels = new URL('../../src/services/labels.js', import.meta.url).href;
  const table = [
    // instant (UTC), zone, local date
    ['2024-03-06T16:30:00Z', 'Asia/Shanghai', '2024-03-07'],
    ['2024-03-06T15:59:59Z', 'Asia/Shanghai', '2024-03-06'],
    ['2024-03-07T04:30:00Z', 'America/New_York', '2024-03-06'],
    ['2024-12-31T23:30:00Z', 'Pacific/Kiritimati', '2025-01-01'],
    ['2024-03-06T23:59:59Z', 'UTC', '2024-03-06'],
  ];
  for (const [instant, tz, expected] of table) {
    const script = `const { todayDate } = await import(${JSON.stringify(labels)});
      const fixed = ${JSON.stringify(instant)};
      const RealDate = Date;
      globalThis.Date = class extends RealDate { constructor(...a) { super(...(a.length ? a : [fixed])); } };
      process.stdout.write(todayDate());`;
    const out = execFileSync(process.execPath, ['--input-type=module', '-e', script], {
      env: { ...process.env, TZ: tz },
      encoding: 'utf8',
    });
    assert.equal(out, expected, `${instant} in ${tz}`);
  }
});
