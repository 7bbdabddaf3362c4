import { html } from 'htm/preact';

/**
 * Page navigator shared by the entry, summary and reminder lists. It only reports the
 * new page number through `onPage`; loading and clamping are the owner's business.
 */
export function Pager({ total, page, pageSize = 20, onPage }) {
  const pages = Math.max(1, Math.ceil(total / pageSize));
  if (pages <= 1) return null;
  return html`<div class="pager">
    <button type="button" class="icon-btn" disabled=${page <= 1} onClick=${() => onPage(page - 1)}>‹ 上一页</button>
    <span class="hint">${`${page} / ${pages}（共 ${total} 条）`}</span>
    <button type="button" class="icon-btn" disabled=${page >= pages} onClick=${() => onPage(page + 1)}>下一页 ›</button>
  </div>`;
}

/** The items of one page of a list held in full. */
export function pageSlice(list, page, pageSize = 20) {
  return list.slice((page - 1) * pageSize, page * pageSize);
}
