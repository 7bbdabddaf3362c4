import { html } from 'htm/preact';
import { useState } from 'preact/hooks';
import { api } from '../services/api.js';
import { errorText } from '../bridge.js';
import { categoryList } from '../services/constants.js';
import { sourceLabel } from '../services/labels.js';
import { showToast } from '../services/toast.js';
import { useAlive } from './hooks.js';

/** The stored JSON-array tags text as the user edits it: elements joined by ", ". */
export function tagsForEditing(tags) {
  if (typeof tags !== 'string' || tags === '') return '';
  try {
    const parsed = JSON.parse(tags);
    return Array.isArray(parsed) ? parsed.join(', ') : '';
  } catch {
    return '';
  }
}

const dimLabel = 'color: var(--text-dim); font-size: 12px;';

/**
 * Editor of one entry: title, category and tags, plus a copy of the raw content.
 * `fieldsAlwaysShown` is the search view's variant (no "查看更多" toggle).
 * The three values start from the entry once; a later `entry` change renews only the
 * header and the raw content.
 */
export function EntryDetail({ entry, onSaved, onBack, fieldsAlwaysShown = false }) {
  const [title, setTitle] = useState(() => entry.title ?? '');
  const [category, setCategory] = useState(() => entry.category ?? '');
  const [tags, setTags] = useState(() => tagsForEditing(entry.tags));
  const [expanded, setExpanded] = useState(false);
  const alive = useAlive();
  const showFields = fieldsAlwaysShown || expanded;

  const back = () => {
    if (typeof onBack === 'function') onBack();
  };

  const save = async () => {
    try {
      await api.updateEntry(entry.id, title, category, tags);
    } catch (e) {
      if (alive.current) showToast('保存失败：' + errorText(e));
      return;
    }
    if (!alive.current) return;
    showToast('已保存');
    if (typeof onSaved === 'function') onSaved();
  };

  const copy = async () => {
    try {
      await api.copyText(entry.rawContent);
    } catch (e) {
      if (alive.current) showToast('复制失败：' + errorText(e));
      return;
    }
    if (alive.current) showToast('已复制到剪贴板');
  };

  return html`
    <div class="detail">
      <div style="display: flex; gap: 8px; align-items: center; margin-bottom: 4px;">
        <button type="button" class="icon-btn" title="返回" onClick=${back}>←</button>
        <strong>${title === '' ? '（无标题）' : title}</strong>
        <span class=${'badge ' + (entry.source ?? '')}>${sourceLabel(entry.source)}</span>
        <span class="badge">${entry.createdAt}</span>
      </div>
      <div style=${dimLabel}>标题</div>
      <div style="display: flex; gap: 8px; align-items: center;">
        <input
          type="text"
          class="detail-title"
          style="flex: 1;"
          placeholder="标题（可留空）"
          value=${title}
          onInput=${(e) => setTitle(e.currentTarget.value)}
        />
        ${fieldsAlwaysShown
          ? null
          : html`<button type="button" onClick=${() => setExpanded(!expanded)}>${expanded ? '收起 ▴' : '查看更多 ▾'}</button>`}
      </div>
      ${showFields
        ? html`<div style="display: flex; gap: 10px;">
            <div class="field" style="margin-bottom: 0; flex: 1;">
              <label>分类</label>
              <select class="detail-category" value=${category} onChange=${(e) => setCategory(e.currentTarget.value)}>
                <option value="">（未分类）</option>
                ${categoryList.map((c) => html`<option key=${c} value=${c}>${c}</option>`)}
              </select>
            </div>
            <div class="field" style="margin-bottom: 0; flex: 2;">
              <label>标签（逗号分隔）</label>
              <input
                type="text"
                class="detail-tags"
                placeholder="如：工作, 灵感"
                value=${tags}
                onInput=${(e) => setTags(e.currentTarget.value)}
              />
            </div>
          </div>`
        : null}
      <div style=${dimLabel}>原始内容</div>
      <textarea class="detail-raw" readonly style="flex: 1;" value=${entry.rawContent ?? ''}></textarea>
      <div class="detail-actions">
        <button type="button" class="primary" onClick=${save}>保存</button>
        <button type="button" onClick=${copy}>复制原文</button>
        <button type="button" onClick=${back}>返回</button>
      </div>
    </div>
  `;
}
