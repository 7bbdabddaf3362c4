// The command client: one method per native command. Each makes one call and hands
// back its answer unchanged. Keys are sent in the order written; an argument the caller
// leaves out is not sent, an argument given as null is sent as null.
import { invoke } from '../bridge.js';

export const api = Object.freeze({
  getSettings: () => invoke('get_settings', {}),
  saveSettings: (settings) => invoke('save_settings', { settings }),
  search: (query, limit = 50) => invoke('search', { query, limit }),
  addEntry: (content) => invoke('add_entry', { content }),
  updateEntry: (id, title, category, tags) => invoke('update_entry', { id, title, category, tags }),
  getEntry: (id) => invoke('get_entry', { id }),
  listSummaries: () => invoke('list_summaries', {}),
  getSummary: (date) => invoke('get_summary', { date }),
  getTreeStats: () => invoke('get_tree_stats', {}),
  listEntriesFiltered: (category, source, query, limit = 20, offset = 0) =>
    invoke('list_entries_filtered', { category, source, query, limit, offset }),
  rerunSummary: (date) => invoke('rerun_summary', { date }),
  aiAnswer: (query, hits) => invoke('ai_answer', { query, hits }),
  aiSearchTerms: (query) => invoke('ai_search_terms', { query }),
  copyText: (text) => invoke('copy_text', { text }),
  openUrl: (url) => invoke('open_url', { url }),
  countTodayEntries: () => invoke('count_today_entries', {}),
  getWindowState: () => invoke('get_window_state', {}),
  saveWindowState: (state) => invoke('save_window_state', { state }),
  listReminders: () => invoke('list_reminders', {}),
  addReminder: (reminder) => invoke('add_reminder', reminderArgs({}, reminder)),
  updateReminder: (id, reminder) => invoke('update_reminder', reminderArgs({ id }, reminder)),
  deleteReminder: (id) => invoke('delete_reminder', { id }),
  setReminderEnabled: (id, enabled) => invoke('set_reminder_enabled', { id, enabled }),
});

/** @param {object} head @param {import('./types.js').ReminderInput} r */
function reminderArgs(head, r) {
  return {
    ...head,
    title: r?.title,
    note: r?.note,
    kind: r?.kind,
    timeOfDay: r?.timeOfDay,
    weekday: r?.weekday,
    fireDate: r?.fireDate,
  };
}
