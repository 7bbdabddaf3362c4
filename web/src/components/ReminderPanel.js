// The reminders share of the browse view: its tree group, the group lists, the form
// that adds or edits a reminder, and one reminder's detail. Titles and notes are the
// user's text and only ever become text nodes.
import { html } from 'htm/preact';
import { useState } from 'preact/hooks';
import { api } from '../services/api.js';
import { errorText } from '../bridge.js';
import { weekdayNames } from '../services/constants.js';
import { cutText, reminderScheduleText, reminderStatusText, todayDate, truncate } from '../services/labels.js';
import { showToast } from '../services/toast.js';
import { isComposing, pressable, useAlive } from './hooks.js';
import { Pager, pageSlice } from './Pager.js';

/** "once" for one-time reminders, "recurring" for every other kind. */
export const reminderGroup = (r) => (r.kind === 'once' ? 'once' : 'recurring');

export function splitReminders(reminders) {
  const recurring = [];
  const once = [];
  for (const r of reminders) (reminderGroup(r) === 'once' ? once : recurring).push(r);
  return { recurring, once };
}

/** The group the tree highlights: from the key, else from the open reminder. */
export function activeReminderGroup(selectionKey, currentReminder) {
  if (selectionKey === 'rem:recurring') return 'recurring';
  if (selectionKey === 'rem:once') return 'once';
  return currentReminder ? reminderGroup(currentReminder) : null;
}

const first16 = (t) => cutText(t, 16);

export function ReminderTreeGroup({ selectionKey, currentReminder, recurringCount, onceCount, onNew, onOpenList }) {
  const active = activeReminderGroup(selectionKey, currentReminder);
  const row = (isActive, icon, text, count, onClick) => html`<div
    class=${'tree-item indent' + (isActive ? ' active' : '')}
    onClick=${onClick}
    ...${pressable(onClick)}
  >
    <span class="tree-label"><span class="tree-icon">${icon}</span><span class="txt">${text}</span></span>
    ${count === null ? null : html`<span class="tree-count">${count}</span>`}
  </div>`;
  return html`
    <div class="tree-head"><span>定时任务</span></div>
    ${row(selectionKey === 'rem:new', '＋', '新建任务', null, onNew)}
    ${row(active === 'recurring', '🔁', '循环任务', recurringCount, () => onOpenList('recurring'))}
    ${row(active === 'once', '⏰', '一次性任务', onceCount, () => onOpenList('once'))}
  `;
}

export function ReminderList({ group, list, page, onPage, onOpen }) {
  const shown = pageSlice(list, page);
  return html`
    <div class="results" style="padding: 10px;">
      ${shown.length === 0
        ? html`<div class="empty">${'暂无' + (group === 'once' ? '一次性' : '循环') + '任务，点左侧「新建任务」创建'}</div>`
        : shown.map(
            (r) => html`<button type="button" class="result-item" key=${r.id} onClick=${() => onOpen(r)}>
              <div class="result-title">
                <span class=${r.enabled ? 'dot' : 'dot off'}></span>
                <span>${r.title}</span>
                <span class="badge">${reminderStatusText(r)}</span>
              </div>
              <div class="result-meta">
                <span>${reminderScheduleText(r)}</span>
                ${r.enabled ? html`<span>${'下次：' + first16(r.nextFireAt)}</span>` : null}
              </div>
              ${r.note ? html`<div class="result-preview">${truncate(r.note, 120)}</div>` : null}
            </button>`,
          )}
    </div>
    <${Pager} total=${list.length} page=${page} pageSize=${20} onPage=${onPage} />
  `;
}

/** The command arguments for the form's fields: only the kind's own date or weekday goes out. */
export function reminderInput(f) {
  return {
    title: f.title.trim(),
    note: f.note.trim(),
    kind: f.kind,
    timeOfDay: f.timeOfDay,
    weekday: f.kind === 'weekly' ? Number(f.weekday) : null,
    fireDate: f.kind === 'once' ? f.fireDate : null,
  };
}

function initialFields(r) {
  const now = new Date();
  if (!r) return { title: '', note: '', kind: 'once', timeOfDay: '09:00', weekday: now.getDay(), fireDate: todayDate(now) };
  return {
    title: r.title ?? '',
    note: r.note ?? '',
    kind: r.kind,
    timeOfDay: r.timeOfDay ?? '',
    weekday: r.weekday ?? now.getDay(),
    fireDate: r.fireDate ?? todayDate(now),
  };
}

/** Adds a reminder (no `initial`) or edits `initial`. Fields start from it once. */
export function ReminderForm({ initial = null, onSaved, onCancel = null }) {
  const [fields, setFields] = useState(() => initialFields(initial));
  const [saving, setSaving] = useState(false);
  const alive = useAlive();
  const set = (name) => (e) => {
    const v = e.currentTarget.value;
    setFields((f) => ({ ...f, [name]: name === 'weekday' ? Number(v) : v }));
  };

  const save = async (e) => {
    e?.preventDefault();
    if (fields.title.trim() === '') {
      showToast('请填写标题');
      return;
    }
    const input = reminderInput(fields);
    setSaving(true);
    try {
      if (initial) {
        await api.updateReminder(initial.id, input);
        showToast('提醒已更新');
        onSaved(null);
      } else {
        const created = await api.addReminder(input);
        showToast('提醒已创建');
        onSaved(created);
      }
    } catch (err) {
      showToast(errorText(err));
    } finally {
      if (alive.current) setSaving(false);
    }
  };

  // Enter that commits an input-method composition must not submit the form.
  const onKeyDown = (e) => {
    if (e.key === 'Enter' && isComposing(e)) e.preventDefault();
  };

  return html`<form class="reminder-form" style="display: contents;" onSubmit=${save} onKeyDown=${onKeyDown}>
    <div class="settings-form">
      <div class="field">
        <label>标题</label>
        <input type="text" name="title" placeholder="要提醒什么？" value=${fields.title} onInput=${set('title')} />
      </div>
      <div class="field">
        <label>备注（可选）</label>
        <input type="text" name="note" placeholder="补充说明…" value=${fields.note} onInput=${set('note')} />
      </div>
      <div class="field">
        <label>类型</label>
        <select name="kind" value=${fields.kind} onChange=${set('kind')}>
          <option value="once">单次</option>
          <option value="daily">每天</option>
          <option value="weekly">每周</option>
        </select>
      </div>
      <div class="field">
        <label>时间</label>
        <div class="field-row">
          ${fields.kind === 'once'
            ? html`<input type="date" name="fireDate" value=${fields.fireDate} onInput=${set('fireDate')} />`
            : null}
          ${fields.kind === 'weekly'
            ? html`<select name="weekday" value=${String(fields.weekday)} onChange=${set('weekday')}>
                ${weekdayNames.map((n, i) => html`<option key=${i} value=${String(i)}>${n}</option>`)}
              </select>`
            : null}
          <input type="time" name="timeOfDay" value=${fields.timeOfDay} onInput=${set('timeOfDay')} />
        </div>
      </div>
    </div>
    <div class="save-bar">
      <button type="submit" class="primary" disabled=${saving}>${saving ? '保存中…' : initial ? '保存修改' : '创建提醒'}</button>
      ${onCancel ? html`<button type="button" onClick=${onCancel}>取消</button>` : null}
    </div>
  </form>`;
}

/** One reminder's status and actions above its edit form. */
export function ReminderDetail({ reminder: r, onChanged, onDeleted, onBack }) {
  const [busy, setBusy] = useState(false);
  const alive = useAlive();
  const finished = r.kind === 'once' && !r.enabled;

  const toggle = async () => {
    const wasEnabled = r.enabled;
    setBusy(true);
    try {
      await api.setReminderEnabled(r.id, !wasEnabled);
      showToast(wasEnabled ? '已停用' : '已启用');
      onChanged();
    } catch (err) {
      showToast(errorText(err));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  const remove = async () => {
    if (!window.confirm('确定删除提醒「' + r.title + '」？')) return;
    setBusy(true);
    try {
      await api.deleteReminder(r.id);
      showToast('提醒已删除');
      onDeleted();
    } catch (err) {
      showToast(errorText(err));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  return html`
    <div class="reminder-head" style="display: flex; flex-direction: column; gap: 8px; padding: 14px 22px 0; flex-shrink: 0;">
      <div class="detail-actions" style="align-items: center;">
        <button type="button" class="icon-btn" title="返回" onClick=${onBack}>←</button>
        <strong style="flex: 1; font-size: 16px;">编辑任务</strong>
        <span class="badge">${reminderStatusText(r)}</span>
      </div>
      <div class="result-meta">
        <span>${reminderScheduleText(r)}</span>
        ${r.enabled ? html`<span>${'下次触发：' + first16(r.nextFireAt)}</span>` : null}
        ${r.lastFiredAt ? html`<span>${'上次触发：' + first16(r.lastFiredAt)}</span>` : null}
      </div>
      <div class="detail-actions">
        ${finished ? null : html`<button type="button" class="switch" disabled=${busy} onClick=${toggle}>${r.enabled ? '停用' : '启用'}</button>`}
        <button type="button" class="delete" disabled=${busy} onClick=${remove}>删除</button>
      </div>
    </div>
    <${ReminderForm} initial=${r} onSaved=${() => onChanged()} />
  `;
}
