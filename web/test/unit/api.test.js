import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installFakeBridge } from './fake-bridge.js';

let answer = () => ({ ok: true, value: null });
const calls = installFakeBridge((msg) => answer(msg));
const { api } = await import('../../src/services/api.js');
const { invoke } = await import('../../src/bridge.js');

const settings = { apiKey: '', theme: 'light' };
const state = { compactWidth: 800, compactHeight: 600, fullWidth: null, fullHeight: null, x: 0, y: 0 };
const hits = [{ docType: 'entry', docId: '3', title: 't', content: 'c', category: '', tags: '', source: 'manual', createdAt: 'x', rank: 0 }];
const rem = { title: '喝水', note: '', kind: 'daily', timeOfDay: '09:00', weekday: null, fireDate: null };

const TABLE = [
  [() => api.getSettings(), '{"cmd":"get_settings","args":{}}'],
  [() => api.saveSettings(settings), '{"cmd":"save_settings","args":{"settings":{"apiKey":"","theme":"light"}}}'],
  [() => api.search('a'), '{"cmd":"search","args":{"query":"a","limit":50}}'],
  [() => api.search('a', 5), '{"cmd":"search","args":{"query":"a","limit":5}}'],
  [() => api.search('a', null), '{"cmd":"search","args":{"query":"a","limit":null}}'],
  [() => api.addEntry('x'), '{"cmd":"add_entry","args":{"content":"x"}}'],
  [() => api.updateEntry(7, 't', '代码', 'a, b'), '{"cmd":"update_entry","args":{"id":7,"title":"t","category":"代码","tags":"a, b"}}'],
  [() => api.getEntry(7), '{"cmd":"get_entry","args":{"id":7}}'],
  [() => api.listSummaries(), '{"cmd":"list_summaries","args":{}}'],
  [() => api.getSummary('2025-03-07'), '{"cmd":"get_summary","args":{"date":"2025-03-07"}}'],
  [() => api.getTreeStats(), '{"cmd":"get_tree_stats","args":{}}'],
  [() => api.listEntriesFiltered('代码'), '{"cmd":"list_entries_filtered","args":{"category":"代码","limit":20,"offset":0}}'],
  [() => api.listEntriesFiltered(), '{"cmd":"list_entries_filtered","args":{"limit":20,"offset":0}}'],
  [() => api.listEntriesFiltered(null, undefined, 'x'), '{"cmd":"list_entries_filtered","args":{"category":null,"query":"x","limit":20,"offset":0}}'],
  [() => api.listEntriesFiltered(undefined, 'manual', ' ', 20, 40), '{"cmd":"list_entries_filtered","args":{"source":"manual","query":" ","limit":20,"offset":40}}'],
  [() => api.rerunSummary('2025-W10'), '{"cmd":"rerun_summary","args":{"date":"2025-W10"}}'],
  [() => api.aiAnswer('q', hits), `{"cmd":"ai_answer","args":{"query":"q","hits":${JSON.stringify(hits)}}}`],
  [() => api.aiSearchTerms('q'), '{"cmd":"ai_search_terms","args":{"query":"q"}}'],
  [() => api.copyText('raw'), '{"cmd":"copy_text","args":{"text":"raw"}}'],
  [() => api.openUrl('https://x'), '{"cmd":"open_url","args":{"url":"https://x"}}'],
  [() => api.countTodayEntries(), '{"cmd":"count_today_entries","args":{}}'],
  [() => api.getWindowState(), '{"cmd":"get_window_state","args":{}}'],
  [() => api.saveWindowState(state), '{"cmd":"save_window_state","args":{"state":{"compactWidth":800,"compactHeight":600,"fullWidth":null,"fullHeight":null,"x":0,"y":0}}}'],
  [() => api.listReminders(), '{"cmd":"list_reminders","args":{}}'],
  [() => api.addReminder(rem), '{"cmd":"add_reminder","args":{"title":"喝水","note":"","kind":"daily","timeOfDay":"09:00","weekday":null,"fireDate":null}}'],
  [
    () => api.updateReminder(4, { ...rem, kind: 'weekly', weekday: 1 }),
    '{"cmd":"update_reminder","args":{"id":4,"title":"喝水","note":"","kind":"weekly","timeOfDay":"09:00","weekday":1,"fireDate":null}}',
  ],
  [() => api.deleteReminder(4), '{"cmd":"delete_reminder","args":{"id":4}}'],
  [() => api.setReminderEnabled(4, false), '{"cmd":"set_reminder_enabled","args":{"id":4,"enabled":false}}'],
];

test('every api method posts its exact JSON', async () => {
  assert.equal(Object.keys(api).length, 23, 'one method per command');
  for (const [call, expected] of TABLE) {
    calls.length = 0;
    await call();
    assert.deepEqual(calls, [expected]);
  }
});

test('api passes hits through unchanged (no added or dropped keys)', async () => {
  calls.length = 0;
  await api.aiAnswer('q', hits);
  assert.deepEqual(JSON.parse(calls[0]).args.hits, hits);
});

test('invoke resolves with the value and rejects with the plain error text', async () => {
  const cases = [
    [{ ok: true, value: { a: [1, 2] } }, { value: { a: [1, 2] } }],
    [{ ok: true, value: null }, { value: null }],
    [{ ok: true }, { value: null }],
    [{ ok: false, error: '条目不存在' }, { error: '条目不存在' }],
    [{ ok: false, error: 'Command nope not found' }, { error: 'Command nope not found' }],
  ];
  for (const [envelope, expected] of cases) {
    answer = () => envelope;
    const outcome = await invoke('x', {}).then(
      (value) => ({ value }),
      (error) => ({ error }),
    );
    assert.deepEqual(outcome, expected);
    if ('error' in outcome) assert.equal(typeof outcome.error, 'string');
  }
  answer = () => ({ ok: true, value: null });
});

test('invoke turns a rejected post into its message text', async () => {
  const saved = globalThis.window.webkit.messageHandlers.korvane.postMessage;
  globalThis.window.webkit.messageHandlers.korvane.postMessage = () => Promise.reject(new Error('handler gone'));
  await assert.rejects(invoke('x'), (e) => e === 'handler gone');
  globalThis.window.webkit.messageHandlers.korvane.postMessage = saved;
});
