import { html } from 'htm/preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { api } from '../services/api.js';
import { errorText } from '../bridge.js';
import { cutText, sourceLabel, truncate } from '../services/labels.js';
import { showToast } from '../services/toast.js';
import { highlightQuery } from './highlight.js';
import { EntryDetail } from './EntryDetail.js';
import { isComposing } from './hooks.js';
import { boxStore } from './boxStore.js';

export const SEARCH_DEBOUNCE_MS = 250;
const SEARCH_LIMIT = 50;
const TERM_LIMIT = 5;
const ANSWER_HITS = 10;

const hitKey = (h) => h.docType + h.docId;

function Preview({ text, query }) {
  return html`<div class="result-preview">
    ${highlightQuery(text, query).map((s) => (s.mark ? html`<span class="mark">${s.text}</span>` : s.text))}
  </div>`;
}

function HitItem({ hit, query, onOpen }) {
  return html`<button type="button" class="result-item" onClick=${() => onOpen(hit)}>
    <div class="result-title">
      <span class=${'badge ' + hit.source}>${sourceLabel(hit.source)}</span>
      <span>${hit.title}</span>
      ${hit.category ? html`<span class="badge">${hit.category}</span>` : null}
    </div>
    <div class="result-meta">
      <span>${cutText(hit.createdAt, 16)}</span>
      ${hit.tags ? html`<span>${hit.tags}</span>` : null}
    </div>
    <${Preview} text=${truncate(hit.content, 200)} query=${query} />
  </button>`;
}

/**
 * The compact-mode view. Requests overlap freely; each plain search, fallback and
 * answer carries a sequence number, and a result that a newer request has overtaken
 * (or that no longer matches the box) is dropped instead of overwriting newer results.
 */
export function SearchView() {
  const [query, setQueryState] = useState('');
  const [hits, setHitsState] = useState([]);
  const [searching, setSearching] = useState(false);
  const [aiSearching, setAiSearching] = useState(false);
  const [answering, setAnswering] = useState(false);
  const [answer, setAnswer] = useState('');
  const [note, setNoteState] = useState('');
  const [selectedHit, setSelectedHit] = useState(null);
  const [selectedEntry, setSelectedEntry] = useState(null);

  // Mirrors of the state that async steps read at the time they finish.
  const r = useRef({
    query: '',
    hits: [],
    answering: false,
    alive: true,
    searchSeq: 0,
    fallbackSeq: 0,
    answerSeq: 0,
    openSeq: 0,
    note: '',
    saveNote: null,
    timer: null,
  });
  const inputRef = useRef(null);
  const s = r.current;

  const setQuery = (q) => {
    s.query = q;
    setQueryState(q);
  };
  const setNote = (n) => {
    s.note = n;
    setNoteState(n);
  };
  const setHits = (h) => {
    s.hits = h;
    setHitsState(h);
  };
  const toast = (text) => {
    if (s.alive) showToast(text);
  };

  useLayoutEffect(() => {
    s.alive = true;
    inputRef.current?.focus();
    return () => {
      s.alive = false;
      if (s.timer !== null) clearTimeout(s.timer);
    };
  }, []);

  /** Runs an AI answer; only the latest answer run may touch `answering` and `answer`. */
  async function answerRun(q, list, isCurrent, onFailure) {
    const seq = ++s.answerSeq;
    s.answering = true;
    setAnswering(true);
    try {
      const reply = await api.aiAnswer(q, list.slice(0, ANSWER_HITS));
      if (s.alive && seq === s.answerSeq && isCurrent()) setAnswer(typeof reply === 'string' ? reply : String(reply ?? ''));
    } catch (e) {
      if (s.alive && seq === s.answerSeq && isCurrent()) onFailure(e);
    } finally {
      if (s.alive && seq === s.answerSeq) {
        s.answering = false;
        setAnswering(false);
      }
    }
  }

  async function runAiFallback(Q, searchSeq) {
    const seq = ++s.fallbackSeq;
    const current = () => s.alive && searchSeq === s.searchSeq && s.query.trim() === Q;
    setAiSearching(true);
    try {
      let terms;
      try {
        terms = await api.aiSearchTerms(Q);
        if (!current()) return;
        const merged = [];
        const seen = new Set();
        for (const term of Array.isArray(terms) ? terms : []) {
          // A newer search interrupts the older one still running: once overtaken, send no more.
          if (!current()) return;
          const found = await api.search(term, TERM_LIMIT);
          for (const h of Array.isArray(found) ? found : []) {
            const k = hitKey(h);
            if (seen.has(k)) continue;
            seen.add(k);
            merged.push(h);
          }
        }
        if (!current()) return;
        setHits(merged);
        if (merged.length === 0) return;
        await answerRun(Q, merged, current, (e) => toast('AI 回答失败：' + errorText(e)));
      } catch (e) {
        if (current()) toast('AI 搜索失败：' + errorText(e));
      }
    } finally {
      if (s.alive && seq === s.fallbackSeq) setAiSearching(false);
    }
  }

  /**
   * A new search overtakes the AI fallback and any answer still under way: their late
   * answers arrive to nobody, and their busy marks go at once.
   */
  function endOvertakenRuns() {
    s.fallbackSeq++;
    setAiSearching(false);
    s.answerSeq++;
    s.answering = false;
    setAnswering(false);
  }

  async function runSearch() {
    const seq = ++s.searchSeq;
    const q = s.query;
    endOvertakenRuns();
    if (q.trim() === '') {
      setHits([]);
      setSearching(false);
      return;
    }
    setSearching(true);
    try {
      const found = await api.search(q, SEARCH_LIMIT);
      if (!s.alive || seq !== s.searchSeq) return;
      setHits(Array.isArray(found) ? found : []);
    } catch (e) {
      if (s.alive && seq === s.searchSeq) toast('搜索失败：' + errorText(e));
    } finally {
      if (s.alive && seq === s.searchSeq) setSearching(false);
    }
    // Also after a failed search: the hits stay as they were, and when there are none
    // the fallback runs.
    if (!s.alive || seq !== s.searchSeq) return;
    if (s.hits.length === 0 && q.trim() !== '') await runAiFallback(q.trim(), seq);
  }

  function onSearchInput(e) {
    setQuery(e.currentTarget.value);
    setAnswer('');
    if (s.timer !== null) clearTimeout(s.timer);
    s.timer = setTimeout(() => {
      s.timer = null;
      runSearch();
    }, SEARCH_DEBOUNCE_MS);
  }

  function askAiAnswer() {
    const q = s.query;
    if (q.trim() === '') return;
    if (s.answering) return;
    if (s.hits.length === 0) {
      toast('没有可提供给 AI 的搜索结果');
      return;
    }
    setAnswer('');
    answerRun(q, s.hits, () => s.query === q, (e) => {
      setAnswer('');
      toast('AI 回答失败：' + errorText(e));
    });
  }

  function onSearchKeyDown(e) {
    if (e.key !== 'Enter' || isComposing(e)) return;
    e.preventDefault();
    askAiAnswer();
  }

  /** Only the answer for the hit chosen last may open the editor. */
  async function openHit(hit) {
    const seq = ++s.openSeq;
    setSelectedHit(hit);
    setSelectedEntry(null);
    if (hit.docType !== 'entry') return;
    try {
      const entry = await api.getEntry(Number(hit.docId));
      if (s.alive && seq === s.openSeq) setSelectedEntry(entry);
    } catch (e) {
      if (seq === s.openSeq) toast('读取详情失败：' + errorText(e));
    }
  }

  function closeEditor() {
    s.openSeq++;
    setSelectedHit(null);
    setSelectedEntry(null);
  }

  // Created once: a store outlives the render that started it, and a Ctrl+Enter during
  // it must reach the same queue.
  s.saveNote ??= boxStore({
    read: () => s.note,
    empty: () => setNote(''),
    store: (text) => api.addEntry(text),
    stored: () => {
      toast('已记入灵感');
      runSearch();
    },
    failed: (e) => toast('记录失败：' + errorText(e)),
    alive: () => s.alive,
  });
  const saveQuickNote = s.saveNote;

  function onNoteKeyDown(e) {
    if (e.key !== 'Enter' || !(e.ctrlKey || e.metaKey) || isComposing(e)) return;
    e.preventDefault();
    saveQuickNote();
  }

  if (selectedHit && selectedEntry) {
    return html`<${EntryDetail}
      key=${'entry' + selectedEntry.id}
      entry=${selectedEntry}
      fieldsAlwaysShown=${true}
      onBack=${closeEditor}
      onSaved=${() => {
        closeEditor();
        runSearch();
      }}
    />`;
  }

  let banner = null;
  if (aiSearching) banner = html`<div class="ai-answer"><span class="spinner"></span>直接搜索未命中，AI 正在提取关键词重新搜索…</div>`;
  else if (answering) banner = html`<div class="ai-answer"><span class="spinner"></span>正在基于前 10 条结果生成回答…</div>`;
  else if (answer !== '') banner = html`<div class="ai-answer">${answer}</div>`;

  let results;
  if (searching) results = html`<div class="loading"><span class="spinner"></span>搜索中…</div>`;
  else if (aiSearching) results = html`<div class="loading"><span class="spinner"></span>AI 搜索中…</div>`;
  else if (hits.length === 0) results = html`<div class="empty">${query === '' ? '输入关键词开始搜索' : '没有找到匹配内容'}</div>`;
  else results = hits.map((h) => html`<${HitItem} key=${hitKey(h)} hit=${h} query=${query} onOpen=${openHit} />`);

  return html`
    <div class="search-input-row">
      <input
        ref=${inputRef}
        type="text"
        class="search-input"
        placeholder="搜索剪贴板、灵感与每日汇总…"
        value=${query}
        onInput=${onSearchInput}
        onKeyDown=${onSearchKeyDown}
      />
      <button type="button" class="primary" disabled=${answering || query.trim() === '' || hits.length === 0} onClick=${askAiAnswer}>
        ${answering ? '思考中…' : 'AI 回答'}
      </button>
    </div>
    ${banner}
    <div class="results">${results}</div>
    <div class="manual-input">
      <textarea
        class="note-input"
        placeholder="记录一条灵感…（Ctrl+Enter 保存）"
        value=${note}
        onInput=${(e) => setNote(e.currentTarget.value)}
        onKeyDown=${onNoteKeyDown}
      ></textarea>
      <button type="button" class="primary" disabled=${note.trim() === ''} onClick=${saveQuickNote}>记入</button>
    </div>
  `;
}
