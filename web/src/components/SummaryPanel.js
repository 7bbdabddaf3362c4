// The summaries share of the browse view: its tree section, the two lists and the
// summary view. The browse view owns the state and the operations; these components
// only show it and report clicks.
import { html } from 'htm/preact';
import { useMemo } from 'preact/hooks';
import { api } from '../services/api.js';
import { errorText } from '../bridge.js';
import { cutText, isWeeklyKey, summaryTitle, truncate } from '../services/labels.js';
import { showToast } from '../services/toast.js';
import { renderMarkdown } from './markdown.js';
import { Pager, pageSlice } from './Pager.js';
import { pressable } from './hooks.js';

/** "daily" | "weekly" | null for a key (null for the empty key). */
export const keyKind = (key) => (!key ? null : isWeeklyKey(key) ? 'weekly' : 'daily');

/** The summary kind the tree highlights for a selection key. */
export function activeSummaryKind(selectionKey) {
  if (selectionKey === 'sumdaily') return 'daily';
  if (selectionKey === 'sumweekly') return 'weekly';
  if (selectionKey.startsWith('sum:')) return keyKind(selectionKey.slice(4));
  return null;
}

export function splitSummaries(summaries) {
  const daily = [];
  const weekly = [];
  for (const s of summaries) (isWeeklyKey(s.date) ? weekly : daily).push(s);
  return { daily, weekly };
}

const rowStyle = (gap) => `display: flex; align-items: center; gap: ${gap}px;`;

export function SummaryTreeSection({ selectionKey, dailyCount, weeklyCount, regenerating, generatingKey, onOpenList, onRegenerate }) {
  const active = activeSummaryKind(selectionKey);
  const generating = keyKind(generatingKey);
  const dailyBusy = regenerating || generating === 'daily';
  const openDaily = () => onOpenList('daily');
  const openWeekly = () => onOpenList('weekly');
  const regenerateClick = (e) => {
    e.stopPropagation();
    onRegenerate();
  };
  return html`
    <div class="tree-head"><span>汇总</span></div>
    <div class=${'tree-item indent' + (active === 'daily' ? ' active' : '')} onClick=${openDaily} ...${pressable(openDaily)}>
      <span class="tree-label"><span class="tree-icon">📅</span><span class="txt">每日汇总</span></span>
      <span style=${rowStyle(2)}>
        <button
          type="button"
          class="icon-btn regenerate"
          title=${generating === 'daily' ? '正在生成汇总…' : '重新生成今天汇总'}
          disabled=${dailyBusy}
          onClick=${regenerateClick}
        >${dailyBusy ? html`<span class="spinner" style="margin-right: 0;"></span>` : '↻'}</button>
        <span class="tree-count">${dailyCount}</span>
      </span>
    </div>
    <div class=${'tree-item indent' + (active === 'weekly' ? ' active' : '')} onClick=${openWeekly} ...${pressable(openWeekly)}>
      <span class="tree-label"><span class="tree-icon">📆</span><span class="txt">每周汇总</span></span>
      <span style=${rowStyle(6)}>
        ${generating === 'weekly' ? html`<span class="spinner" style="margin-right: 0;" title="正在生成周报…"></span>` : null}
        <span class="tree-count">${weeklyCount}</span>
      </span>
    </div>
  `;
}

export function SummaryList({ kind, list, page, onPage, onOpen }) {
  const label = kind === 'weekly' ? '每周' : '每日';
  const shown = pageSlice(list, page);
  return html`
    <div class="results" style="padding: 10px;">
      ${shown.length === 0
        ? html`<div class="empty">${'暂无' + label + '汇总'}</div>`
        : shown.map(
            (s) => html`<button type="button" class="result-item" key=${s.date} onClick=${() => onOpen(s.date)}>
              <div class="result-title"><span class="badge summary">${label}</span><span>${summaryTitle(s.date)}</span></div>
              <div class="result-meta"><span>${'生成于 ' + cutText(s.createdAt, 16)}</span></div>
              <div class="result-preview">${truncate(s.content, 160)}</div>
            </button>`,
          )}
    </div>
    <${Pager} total=${list.length} page=${page} pageSize=${20} onPage=${onPage} />
  `;
}

/**
 * Links in a rendered summary never navigate the page: a click hands the address to
 * the native side, which opens http(s) addresses in the default browser.
 */
function onContentClick(e) {
  const a = e.target instanceof Element ? e.target.closest('a') : null;
  if (!a || !e.currentTarget.contains(a)) return;
  e.preventDefault();
  if (e.type !== 'click') return;
  const url = a.getAttribute('href') ?? '';
  api.openUrl(url).catch((err) => showToast(errorText(err)));
}

/**
 * A summary may be megabytes long (without an API key it lists every entry of its
 * period), so it is rendered once per content, not on every render of the view.
 */
export function SummaryView({ summary, regenerating, onRegenerate }) {
  const rendered = useMemo(() => ({ __html: renderMarkdown(summary.content) }), [summary.content]);
  return html`
    <div class="summary-head">
      <strong>${summaryTitle(summary.date)}</strong>
      <button type="button" disabled=${regenerating} onClick=${onRegenerate}>${regenerating ? '生成中…' : '重新生成'}</button>
      <span class="hint">${summary.markdownPath ?? ''}</span>
    </div>
    <div
      class="summary-content"
      onClick=${onContentClick}
      onAuxClick=${onContentClick}
      dangerouslySetInnerHTML=${rendered}
    ></div>
  `;
}
