import { html } from 'htm/preact';
import { useLayoutEffect, useReducer, useRef, useState } from 'preact/hooks';
import { api } from '../services/api.js';
import { errorText, listen } from '../bridge.js';
import { categoryList } from '../services/constants.js';
import { cutText, sourceLabel, summaryTitle, todayDate, truncate } from '../services/labels.js';
import { remindersRequested, viewStore } from '../services/stores.js';
import { showToast } from '../services/toast.js';
import { EntryDetail } from './EntryDetail.js';
import { isComposing, pressable, scopedListeners, visibleInterval } from './hooks.js';
import { Pager } from './Pager.js';
import { boxStore } from './boxStore.js';
import { SummaryList, SummaryTreeSection, SummaryView, splitSummaries } from './SummaryPanel.js';
import { ReminderDetail, ReminderForm, ReminderList, ReminderTreeGroup, reminderGroup, splitReminders } from './ReminderPanel.js';

export const PAGE_SIZE = 20;
export const ENTRY_SEARCH_DEBOUNCE_MS = 250;
const TERM_LIMIT = 5;
const ANSWER_ENTRIES = 10;
const CLOCK_MS = 1000;
const TODAY_COUNT_MS = 30_000;

export const categoryIcons = Object.freeze({ 灵感: '💡', 代码: '💻', 文章: '📄', 链接: '🔗', 待办: '✅', 其他: '📦' });
export const sourceIcons = Object.freeze({ clipboard: '📋', manual: '\u270F\uFE0F' });
const SOURCES = ['clipboard', 'manual'];

/** The SearchHit that ai_answer takes for an entry (all nine keys). */
export function entryToHit(e) {
  return {
    docType: 'entry',
    docId: String(e.id),
    title: e.title ? e.title : cutText(e.rawContent, 40),
    content: e.cleanContent ? e.cleanContent : e.rawContent,
    category: e.category ? e.category : '',
    tags: e.tags ? e.tags : '',
    source: e.source,
    createdAt: e.createdAt,
    rank: 0,
  };
}

/** Splits a selection key at its first ":" into kind and value ("" when there is none). */
export function splitKey(key) {
  const i = key.indexOf(':');
  return i < 0 ? [key, ''] : [key.slice(0, i), key.slice(i + 1)];
}

const pad2 = (n) => String(n).padStart(2, '0');
export function clockNow(d = new Date()) {
  return `${todayDate(d)} ${pad2(d.getHours())}:${pad2(d.getMinutes())}:${pad2(d.getSeconds())}`;
}

const isEntryKey = (key) => key === 'all' || key.startsWith('category:') || key.startsWith('source:');
const listMode = (st) => !st.currentEntry && !st.currentSummary && !st.currentReminder && isEntryKey(st.selectionKey);
const array = (v) => (Array.isArray(v) ? v : []);

function initialState() {
  return {
    selectionKey: 'all',
    currentEntry: null,
    currentSummary: null,
    currentReminder: null,
    searchText: '',
    answerText: '',
    pageNumber: 1,
    loadedPage: 0,
    entries: [],
    entryTotal: 0,
    treeStats: null,
    summaries: [],
    reminders: [],
    listLoading: false,
    aiFallbackRunning: false,
    answerRunning: false,
    regenerating: false,
    generatingKey: '',
    inspirationText: '',
    clockRunning: false,
    todayCount: 0,
  };
}

/**
 * The full-mode view: category tree, entry list, summaries and reminders panels.
 *
 * All state lives in one mutable record so that operations finishing later read the
 * values of that moment. Every request that fills a list carries a sequence number; a
 * request that a newer one of its kind has overtaken drops its answer (and its error),
 * so it never overwrites newer results. An AI answer is dropped when the search text,
 * the node or the panel changed while it ran.
 */
export function BrowseView() {
  const [, force] = useReducer((n) => n + 1, 0);
  const ref = useRef(null);
  if (ref.current === null) {
    ref.current = {
      st: initialState(),
      alive: true,
      seq: { list: 0, fallback: 0, stats: 0, today: 0, summaries: 0, summary: 0, reminders: 0 },
      answerEpoch: 0,
      searchTimer: null,
      lastWatch: null,
    };
  }
  const v = ref.current;
  const st = v.st;

  const set = (patch) => {
    Object.assign(st, patch);
    if (v.alive) force();
  };
  const toast = (text) => {
    if (v.alive) showToast(text);
  };
  const live = (kind, n) => v.alive && n === v.seq[kind];

  function cancelSearchTimer() {
    if (v.searchTimer !== null) clearTimeout(v.searchTimer);
    v.searchTimer = null;
  }

  /** Empties the answer and makes any answer still under way arrive to nobody. */
  function invalidateAnswer() {
    v.answerEpoch++;
    set({ answerText: '', answerRunning: false });
  }

  async function loadTreeStats() {
    const n = ++v.seq.stats;
    try {
      const stats = await api.getTreeStats();
      if (live('stats', n)) set({ treeStats: stats });
    } catch (e) {
      if (live('stats', n)) toast('读取统计失败：' + errorText(e));
    }
    if (v.alive) refreshTodayCount();
  }

  async function refreshTodayCount() {
    const n = ++v.seq.today;
    try {
      const count = await api.countTodayEntries();
      if (live('today', n)) set({ todayCount: count });
    } catch {
      // the footer keeps its last count
    }
  }

  // ---- entry list ----

  function selectNode(kind, value, query) {
    cancelSearchTimer();
    invalidateAnswer();
    set({
      selectionKey: value === undefined || value === null ? kind : kind + ':' + value,
      currentEntry: null,
      currentSummary: null,
      currentReminder: null,
      pageNumber: 1,
    });
    return loadEntryPage(kind, value, query, 1);
  }

  async function loadEntryPage(kind, value, query, page) {
    const n = ++v.seq.list;
    // A new page load overtakes any fallback still running for an older one.
    v.seq.fallback++;
    set({ loadedPage: page, listLoading: true, aiFallbackRunning: false });
    let entries = [];
    let total = 0;
    try {
      const result = await api.listEntriesFiltered(
        kind === 'category' ? value : undefined,
        kind === 'source' ? value : undefined,
        typeof query === 'string' && query !== '' ? query : undefined,
        PAGE_SIZE,
        (page - 1) * PAGE_SIZE,
      );
      entries = array(result?.entries);
      total = typeof result?.total === 'number' ? result.total : entries.length;
    } catch (e) {
      if (live('list', n)) toast('读取条目失败：' + errorText(e));
    }
    if (!live('list', n)) return;
    set({ entries, entryTotal: total, listLoading: false });
    const q = typeof query === 'string' ? query.trim() : '';
    if (page === 1 && q !== '' && entries.length === 0) await runEntryAiFallback(q, n);
  }

  async function answerRun(query, list, onFailure) {
    const epoch = v.answerEpoch;
    const current = () => v.alive && epoch === v.answerEpoch;
    set({ answerRunning: true });
    try {
      const reply = await api.aiAnswer(query, list.slice(0, ANSWER_ENTRIES).map(entryToHit));
      if (current()) set({ answerText: typeof reply === 'string' ? reply : String(reply ?? '') });
    } catch (e) {
      if (current()) onFailure(e);
    } finally {
      if (current()) set({ answerRunning: false });
    }
  }

  async function runEntryAiFallback(Q, listSeq) {
    const n = ++v.seq.fallback;
    const current = () => live('fallback', n) && v.seq.list === listSeq && st.searchText.trim() === Q;
    set({ aiFallbackRunning: true });
    try {
      const merged = [];
      try {
        const terms = await api.aiSearchTerms(Q);
        if (!current()) return;
        const seen = new Set();
        for (const term of array(terms)) {
          // A newer listing interrupts the older one still running: once overtaken, send no more.
          if (!current()) return;
          const page = await api.listEntriesFiltered(undefined, undefined, term, TERM_LIMIT, 0);
          for (const e of array(page?.entries)) {
            if (seen.has(e.id)) continue;
            seen.add(e.id);
            merged.push(e);
          }
        }
      } catch (e) {
        if (current()) toast('AI 搜索失败：' + errorText(e));
        return;
      }
      if (!current()) return;
      set({ entries: merged, entryTotal: merged.length });
      if (merged.length > 0) await answerRun(Q, merged, (e) => toast('AI 回答失败：' + errorText(e)));
    } finally {
      if (live('fallback', n)) set({ aiFallbackRunning: false });
    }
  }

  function askEntryAnswer() {
    if (st.searchText.trim() === '' || st.entries.length === 0 || st.answerRunning) return;
    set({ answerText: '' });
    answerRun(st.searchText, st.entries, (e) => {
      set({ answerText: '' });
      toast('AI 回答失败：' + errorText(e));
    });
  }

  function onSearchInput(e) {
    set({ searchText: e.currentTarget.value });
    scheduleEntrySearch();
  }

  function scheduleEntrySearch() {
    invalidateAnswer();
    cancelSearchTimer();
    v.searchTimer = setTimeout(() => {
      v.searchTimer = null;
      const [kind, value] = splitKey(st.selectionKey);
      if (isEntryKey(st.selectionKey)) selectNode(kind, kind === 'all' ? undefined : value, st.searchText);
    }, ENTRY_SEARCH_DEBOUNCE_MS);
  }

  function clearEntrySearch() {
    cancelSearchTimer();
    set({ searchText: '' });
    invalidateAnswer();
    const [kind, value] = splitKey(st.selectionKey);
    if (isEntryKey(st.selectionKey)) selectNode(kind, kind === 'all' ? undefined : value);
  }

  function refreshSelection() {
    const [kind, value] = splitKey(st.selectionKey);
    if (kind === 'sum') openSummary(value);
    else if (isEntryKey(st.selectionKey)) selectNode(kind, kind === 'all' ? undefined : value, st.searchText);
  }

  // Created once: a store outlives the render that started it, and an Enter during it
  // must reach the same queue. The entry is stored, then categorised, one after the other.
  v.addInspiration ??= boxStore({
    read: () => st.inspirationText,
    empty: () => set({ inspirationText: '' }),
    store: async (text) => {
      const created = await api.addEntry(text);
      await api.updateEntry(created.id, '', '灵感', '');
    },
    stored: () => {
      toast('已添加灵感');
      loadTreeStats();
      refreshSelection();
    },
    failed: (e) => toast(errorText(e)),
    alive: () => v.alive,
  });
  const addInspiration = v.addInspiration;

  function clickTreeNode(kind, value) {
    set({ searchText: '' });
    selectNode(kind, value);
  }

  // ---- summaries ----

  async function reloadSummaries() {
    const n = ++v.seq.summaries;
    const list = await api.listSummaries();
    if (live('summaries', n)) set({ summaries: array(list) });
  }

  function closeAll(extra) {
    cancelSearchTimer();
    set({ currentEntry: null, currentSummary: null, currentReminder: null, ...extra });
  }

  function openSummaryList(kind) {
    invalidateAnswer();
    closeAll({ searchText: '', pageNumber: 1, selectionKey: kind === 'weekly' ? 'sumweekly' : 'sumdaily' });
  }

  async function openSummary(key) {
    closeAll({ selectionKey: 'sum:' + key });
    const n = ++v.seq.summary;
    try {
      const summary = await api.getSummary(key);
      if (live('summary', n) && st.selectionKey === 'sum:' + key) set({ currentSummary: summary });
    } catch (e) {
      if (live('summary', n)) toast('读取汇总失败：' + errorText(e));
    }
  }

  async function regenerateSummary(key) {
    set({ regenerating: true });
    toast('正在重新生成' + summaryTitle(key) + '，可能需要几十秒…');
    try {
      const summary = await api.rerunSummary(key);
      await reloadSummaries();
      if (!v.alive) return;
      if (st.selectionKey === 'sum:' + key) set({ currentSummary: summary });
      toast('已重新生成' + summaryTitle(key));
      loadTreeStats();
    } catch (e) {
      toast('重跑失败：' + errorText(e));
    } finally {
      if (v.alive) set({ regenerating: false });
    }
  }

  function onSummaryStarted({ payload }) {
    set({ generatingKey: typeof payload === 'string' ? payload : '' });
  }

  function onSummaryDone({ payload }) {
    set({ generatingKey: '' });
    if (payload && typeof payload === 'object' && st.currentSummary && payload.date === st.currentSummary.date) {
      set({ currentSummary: payload });
    }
    reloadSummaries().catch(() => {});
  }

  function onSummaryFailed({ payload }) {
    if (st.generatingKey === payload) set({ generatingKey: '' });
  }

  // ---- reminders ----

  async function loadReminders() {
    const n = ++v.seq.reminders;
    let list;
    try {
      list = array(await api.listReminders());
    } catch (e) {
      if (live('reminders', n)) toast('读取提醒列表失败：' + errorText(e));
      return;
    }
    if (!live('reminders', n)) return;
    const patch = { reminders: list };
    if (st.currentReminder) {
      const same = list.find((r) => r.id === st.currentReminder.id);
      if (same) patch.currentReminder = same;
      else Object.assign(patch, { currentReminder: null, selectionKey: 'rem:new' });
    }
    set(patch);
  }

  function openNewReminder() {
    invalidateAnswer();
    closeAll({ searchText: '', selectionKey: 'rem:new' });
  }

  function openReminderList(group) {
    invalidateAnswer();
    closeAll({ searchText: '', pageNumber: 1, selectionKey: group === 'once' ? 'rem:once' : 'rem:recurring' });
  }

  function openReminder(r) {
    invalidateAnswer();
    cancelSearchTimer();
    set({ searchText: '', currentEntry: null, currentSummary: null, currentReminder: r, selectionKey: 'rem:' + r.id });
  }

  // ---- lifecycle ----

  // A page change (pager) loads the page at once, with the text in the search box.
  useLayoutEffect(() => {
    const watched = [st.selectionKey, st.searchText, st.pageNumber, st.loadedPage, listMode(st)].join('\u0000');
    const changed = v.lastWatch !== null && v.lastWatch !== watched;
    v.lastWatch = watched;
    if (changed && listMode(st) && st.pageNumber !== st.loadedPage) {
      const [kind, value] = splitKey(st.selectionKey);
      loadEntryPage(kind, kind === 'all' ? undefined : value, st.searchText, st.pageNumber);
    }
  });

  useLayoutEffect(() => {
    v.alive = true;
    const subs = scopedListeners();
    const timers = [];
    (async () => {
      await loadTreeStats();
      if (!v.alive) return;
      try {
        const list = await api.listSummaries();
        if (v.alive) set({ summaries: array(list) });
      } catch (e) {
        toast('读取汇总列表失败：' + errorText(e));
      }
      if (!v.alive) return;
      loadReminders();
      subs.add(listen('reminder-fired', () => loadReminders()));
      subs.add(listen('summary-started', onSummaryStarted));
      subs.add(listen('summary-done', onSummaryDone));
      subs.add(listen('summary-failed', onSummaryFailed));
      subs.add(
        listen('show-reminders', () => {
          remindersRequested.set(false);
          openNewReminder();
        }),
      );
      selectNode('all');
      if (remindersRequested.get()) {
        remindersRequested.set(false);
        openNewReminder();
      }
      set({ clockRunning: true });
      refreshTodayCount();
      timers.push(visibleInterval(refreshTodayCount, TODAY_COUNT_MS));
    })();
    return () => {
      v.alive = false;
      cancelSearchTimer();
      for (const stop of timers) stop();
      subs.dispose();
    };
  }, []);

  // ---- rendering ----

  const stats = st.treeStats;
  const countOf = (list, key) => array(list).find((c) => c.key === key)?.count ?? 0;
  const treeRow = (active, icon, text, count, onClick, indent = true) => html`<div
    class=${'tree-item' + (indent ? ' indent' : '') + (active ? ' active' : '')}
    onClick=${onClick}
    ...${pressable(onClick)}
  >
    <span class="tree-label"><span class="tree-icon">${icon}</span><span class="txt">${text}</span></span>
    <span class="tree-count">${count}</span>
  </div>`;
  const { daily, weekly } = splitSummaries(st.summaries);
  const { recurring, once } = splitReminders(st.reminders);
  const onPage = (p) => set({ pageNumber: p });

  const tree = html`<div class="side tree-side">
    <div class="tree-scroll">
      ${treeRow(st.selectionKey === 'all', '▤', '全部条目', stats?.totalEntries ?? 0, () => clickTreeNode('all'), false)}
      <div class="tree-head"><span>分类</span></div>
      ${categoryList.map((c) =>
        treeRow(st.selectionKey === 'category:' + c, categoryIcons[c], c, countOf(stats?.byCategory, c), () => clickTreeNode('category', c)),
      )}
      <div class="tree-head"><span>来源</span></div>
      ${SOURCES.map((s) =>
        treeRow(st.selectionKey === 'source:' + s, sourceIcons[s], sourceLabel(s), countOf(stats?.bySource, s), () => clickTreeNode('source', s)),
      )}
      <${SummaryTreeSection}
        selectionKey=${st.selectionKey}
        dailyCount=${daily.length}
        weeklyCount=${weekly.length}
        regenerating=${st.regenerating}
        generatingKey=${st.generatingKey}
        onOpenList=${openSummaryList}
        onRegenerate=${() => regenerateSummary(todayDate())}
      />
      <${ReminderTreeGroup}
        selectionKey=${st.selectionKey}
        currentReminder=${st.currentReminder}
        recurringCount=${recurring.length}
        onceCount=${once.length}
        onNew=${openNewReminder}
        onOpenList=${openReminderList}
      />
    </div>
    <div class="sidebar-footer">
      <div class="status-line"><${StatusClock} running=${st.clockRunning} /><span class="today-count">${'今日收集 ' + st.todayCount + ' 条'}</span></div>
      <div style="display: flex; gap: 6px;">
        <button type="button" class="sm" style="flex: 1;" onClick=${() => viewStore.set('settings')}>⚙ 设置</button>
        <button type="button" class="sm" style="flex: 1;" onClick=${() => viewStore.set('about')}>关于</button>
      </div>
    </div>
  </div>`;

  let main;
  if (st.currentReminder) {
    const r = st.currentReminder;
    main = html`<${ReminderDetail}
      key=${'rem-' + r.id}
      reminder=${r}
      onChanged=${loadReminders}
      onDeleted=${() => {
        openReminderList(reminderGroup(r));
        loadReminders();
      }}
      onBack=${() => openReminderList(reminderGroup(r))}
    />`;
  } else if (st.selectionKey === 'rem:new') {
    main = html`<${ReminderForm}
      key="rem-new"
      onSaved=${(created) => {
        loadReminders();
        if (created) openReminder(created);
      }}
    />`;
  } else if (st.selectionKey === 'rem:recurring' || st.selectionKey === 'rem:once') {
    const group = st.selectionKey === 'rem:once' ? 'once' : 'recurring';
    main = html`<${ReminderList}
      key=${'rem-list-' + group}
      group=${group}
      list=${group === 'once' ? once : recurring}
      page=${st.pageNumber}
      onPage=${onPage}
      onOpen=${openReminder}
    />`;
  } else if (st.selectionKey === 'sumdaily' || st.selectionKey === 'sumweekly') {
    const kind = st.selectionKey === 'sumweekly' ? 'weekly' : 'daily';
    main = html`<${SummaryList}
      key=${'sum-list-' + kind}
      kind=${kind}
      list=${kind === 'weekly' ? weekly : daily}
      page=${st.pageNumber}
      onPage=${onPage}
      onOpen=${openSummary}
    />`;
  } else if (st.currentEntry) {
    main = html`<${EntryDetail}
      key=${'entry-' + st.currentEntry.id}
      entry=${st.currentEntry}
      onSaved=${() => {
        set({ currentEntry: null });
        refreshSelection();
      }}
      onBack=${() => set({ currentEntry: null })}
    />`;
  } else if (st.currentSummary) {
    main = html`<${SummaryView}
      key="summary"
      summary=${st.currentSummary}
      regenerating=${st.regenerating}
      onRegenerate=${() => regenerateSummary(st.currentSummary.date)}
    />`;
  } else {
    main = entryListArea();
  }

  function entryListArea() {
    const rowStyle = 'display: flex; gap: 8px; padding: 10px 10px 0; flex-shrink: 0;';
    const inspiration = st.selectionKey === 'category:灵感' || st.selectionKey === 'source:manual';
    let banner = null;
    if (st.aiFallbackRunning) banner = html`<div class="ai-answer"><span class="spinner"></span>直接搜索未命中，AI 正在提取关键词重新搜索…</div>`;
    else if (st.answerRunning) banner = html`<div class="ai-answer"><span class="spinner"></span>正在基于当前节点内命中的结果生成回答…</div>`;
    else if (st.answerText !== '') banner = html`<div class="ai-answer">${st.answerText}</div>`;

    let list;
    if (st.listLoading) list = html`<div class="loading"><span class="spinner"></span>加载中…</div>`;
    else if (st.aiFallbackRunning) list = html`<div class="loading"><span class="spinner"></span>AI 搜索中…</div>`;
    else {
      list = html`<div class="results" style="padding: 10px;">
          ${st.entries.length === 0
            ? html`<div class="empty">${st.searchText !== '' ? '没有匹配的条目' : '该分类下暂无条目'}</div>`
            : st.entries.map((e) => html`<${EntryItem} key=${e.id} entry=${e} onOpen=${() => set({ currentEntry: e })} />`)}
        </div>
        <${Pager} total=${st.entryTotal} page=${st.pageNumber} pageSize=${PAGE_SIZE} onPage=${onPage} />`;
    }

    return html`<div key="entry-list" style="display: contents;">
      ${inspiration
        ? html`<div class="inspiration-row" style=${rowStyle}>
            <input
              type="text"
              class="inspiration-input"
              style="flex: 1;"
              placeholder="记录一条灵感，回车添加…"
              value=${st.inspirationText}
              onInput=${(e) => set({ inspirationText: e.currentTarget.value })}
              onKeyDown=${(e) => {
                if (e.key !== 'Enter' || isComposing(e)) return;
                e.preventDefault();
                addInspiration();
              }}
            />
            <button type="button" class="primary" disabled=${st.inspirationText.trim() === ''} onClick=${addInspiration}>添加灵感</button>
          </div>`
        : null}
      <div class="entry-search-row" style=${rowStyle}>
        <input
          type="text"
          class="entry-search"
          style="flex: 1;"
          placeholder="在当前分类中搜索标题 / 内容 / 标签…"
          value=${st.searchText}
          onInput=${onSearchInput}
        />
        <button
          type="button"
          class="primary"
          disabled=${st.answerRunning || st.searchText.trim() === '' || st.entries.length === 0}
          onClick=${askEntryAnswer}
        >${st.answerRunning ? '思考中…' : 'AI 回答'}</button>
        ${st.searchText !== '' ? html`<button type="button" class="icon-btn" title="清除搜索" onClick=${clearEntrySearch}>✕</button>` : null}
      </div>
      ${banner}
      ${list}
    </div>`;
  }

  return html`<div class="full-layout browse-view">
    ${tree}
    <div class="main-area">${main}</div>
  </div>`;
}

/**
 * The footer clock. It ticks on its own, so a tick re-renders only the clock and never
 * the view around it; it stops while the window is hidden.
 */
function StatusClock({ running }) {
  const [text, setText] = useState('');
  useLayoutEffect(() => {
    if (!running) return undefined;
    const tick = () => setText(clockNow());
    tick();
    return visibleInterval(tick, CLOCK_MS);
  }, [running]);
  return html`<span class="clock">${text}</span>`;
}

function EntryItem({ entry: e, onOpen }) {
  return html`<button type="button" class="result-item" onClick=${onOpen}>
    <div class="result-title">
      <span class=${'badge ' + e.source}>${sourceLabel(e.source)}</span>
      <span>${e.title ? e.title : truncate(e.rawContent, 40)}</span>
      ${e.category ? html`<span class="badge">${e.category}</span>` : null}
    </div>
    <div class="result-meta">
      <span>${cutText(e.createdAt, 16)}</span>
      ${e.tags ? html`<span>${e.tags}</span>` : null}
    </div>
    <div class="result-preview">${truncate(e.cleanContent ? e.cleanContent : e.rawContent, 180)}</div>
  </button>`;
}
