import { html } from 'htm/preact';
import { useLayoutEffect, useReducer, useRef, useState } from 'preact/hooks';
import { api } from '../services/api.js';
import { errorText } from '../bridge.js';
import { dataDirText, summaryDirText } from '../services/constants.js';
import { settingsLoadError, settingsStore, viewStore } from '../services/stores.js';
import { loadSettings } from '../services/theme.js';
import { showToast } from '../services/toast.js';
import { useAlive, useStore } from './hooks.js';

/** The record edited while no settings are loaded; made afresh on every open. */
export function pageDefaults() {
  return {
    apiKey: '',
    baseUrl: 'https://api.openai.com/v1',
    model: 'gpt-4o-mini',
    summaryTime: '00:15',
    idleThresholdMin: 5,
    markdownDir: '',
    promptTemplate: '',
    hotkey: 'ctrl+alt+space',
    autostart: false,
    aiAnswerEnabled: true,
    pollIntervalMs: 500,
    theme: 'light',
    weeklySummaryDay: 1,
    weeklySummaryTime: '00:15',
    weeklyPromptTemplate: '',
    dedupScope: 'day',
  };
}

const SETTINGS_WEEKDAYS = ['周一', '周二', '周三', '周四', '周五', '周六', '周日'];
const short = 'width: 140px;';

/**
 * Edits the loaded settings record itself (not a copy): unsaved edits stay in the store
 * when the page is left and show again when it is reopened, until a new record arrives.
 * Nothing is checked here; the native side validates the whole record on save.
 *
 * Without a loaded record there is nothing to save: the page defaults lack the native
 * side's prompt templates, so saving them would wipe the user's. The form shows the
 * defaults, the reason the load failed is shown in the save bar, the save button stays
 * disabled, and opening the page after a failed load tries the load again.
 */
export function SettingsPage() {
  const stored = useStore(settingsStore);
  const loadError = useStore(settingsLoadError);
  const defaults = useRef(null);
  if (defaults.current === null) defaults.current = pageDefaults();
  const rec = stored ?? defaults.current;
  const [, force] = useReducer((n) => n + 1, 0);
  const [saving, setSaving] = useState(false);
  const alive = useAlive();

  useLayoutEffect(() => {
    if (settingsStore.get() === null && settingsLoadError.get() !== null) loadSettings();
  }, []);

  const write = (key, value) => {
    rec[key] = value;
    force();
  };
  const text = (key) => (e) => write(key, e.currentTarget.value);
  const number = (key) => (e) => {
    const n = e.currentTarget.valueAsNumber;
    write(key, e.currentTarget.value === '' || Number.isNaN(n) ? null : n);
  };
  const check = (key) => (e) => write(key, e.currentTarget.checked);
  const shown = (v) => (v === null || v === undefined ? '' : String(v));

  const save = async () => {
    if (settingsStore.get() === null) return;
    setSaving(true);
    try {
      await api.saveSettings(rec);
      await loadSettings();
      showToast('设置已保存');
    } catch (e) {
      showToast('保存失败：' + errorText(e));
    } finally {
      if (alive.current) setSaving(false);
    }
  };

  return html`
    <div class="settings-top" style="display: flex; align-items: center; gap: 10px; padding: 10px 22px; border-bottom: 1px solid var(--border); flex-shrink: 0;">
      <button type="button" class="back" onClick=${() => viewStore.set('browse')}>← 返回分类浏览</button>
      <strong>设置</strong>
    </div>
    <div class="settings-form">
      <div class="field">
        <label>OpenAI API Key</label>
        <input type="password" name="apiKey" placeholder="sk-…" value=${shown(rec.apiKey)} onInput=${text('apiKey')} />
        <div class="hint">仅保存在本机应用数据目录。留空则跳过 AI 预处理、汇总与回答功能。</div>
      </div>
      <div class="field">
        <label>API Base URL</label>
        <input type="text" name="baseUrl" value=${shown(rec.baseUrl)} onInput=${text('baseUrl')} />
        <div class="hint">默认 OpenAI 官方地址；使用代理或兼容服务时修改，如 https://proxy.example.com/v1</div>
      </div>
      <div class="field">
        <label>模型</label>
        <input type="text" name="model" value=${shown(rec.model)} onInput=${text('model')} />
      </div>
      <div style="display: flex; flex-wrap: wrap; gap: 20px;">
        <div class="field">
          <label>每日汇总时间（HH:MM，汇总前一天）</label>
          <input type="time" name="summaryTime" style=${short} value=${shown(rec.summaryTime)} onInput=${text('summaryTime')} />
        </div>
        <div class="field">
          <label>每周汇总（汇总上周一至周日）</label>
          <div class="field-row">
            <select
              name="weeklySummaryDay"
              style="width: 110px;"
              value=${shown(rec.weeklySummaryDay)}
              onChange=${(e) => write('weeklySummaryDay', Number(e.currentTarget.value))}
            >
              ${SETTINGS_WEEKDAYS.map((n, i) => html`<option key=${i} value=${String(i + 1)}>${n}</option>`)}
            </select>
            <input type="time" name="weeklySummaryTime" style=${short} value=${shown(rec.weeklySummaryTime)} onInput=${text('weeklySummaryTime')} />
          </div>
        </div>
        <div class="field">
          <label>空闲阈值（分钟，触发 AI 预处理）</label>
          <input type="number" name="idleThresholdMin" min="1" style=${short} value=${shown(rec.idleThresholdMin)} onInput=${number('idleThresholdMin')} />
        </div>
        <div class="field">
          <label>剪贴板轮询间隔（毫秒）</label>
          <input
            type="number"
            name="pollIntervalMs"
            min="200"
            max="5000"
            style=${short}
            value=${shown(rec.pollIntervalMs)}
            onInput=${number('pollIntervalMs')}
          />
        </div>
      </div>
      <div class="field">
        <label>Markdown 汇总输出目录</label>
        <input
          type="text"
          name="markdownDir"
          placeholder=${'留空则使用 ' + summaryDirText() + '/daily'}
          value=${shown(rec.markdownDir)}
          onInput=${text('markdownDir')}
        />
      </div>
      <div class="field">
        <label>全局快捷键</label>
        <input type="text" name="hotkey" placeholder="ctrl+alt+space" value=${shown(rec.hotkey)} onInput=${text('hotkey')} />
        <div class="hint">修改后立即生效；格式如 ctrl+alt+space、ctrl+shift+f。</div>
      </div>
      <div class="field">
        <label>每日汇总提示词模板</label>
        <textarea name="promptTemplate" value=${shown(rec.promptTemplate)} onInput=${text('promptTemplate')}></textarea>
        <div class="hint">占位符：{date}（日期）、{entries}（条目列表）。</div>
      </div>
      <div class="field">
        <label>每周汇总提示词模板</label>
        <textarea name="weeklyPromptTemplate" value=${shown(rec.weeklyPromptTemplate)} onInput=${text('weeklyPromptTemplate')}></textarea>
        <div class="hint">占位符：{week}（周标识，如 2026-W32）、{range}（日期范围）、{entries}（条目列表）。</div>
      </div>
      <div class="field">
        <label>开关</label>
        <div class="field-row">
          <label style="display: flex; gap: 6px; align-items: center;">
            <input type="checkbox" name="aiAnswerEnabled" checked=${rec.aiAnswerEnabled === true} onChange=${check('aiAnswerEnabled')} />AI 回答（搜索时基于结果回答）
          </label>
          <label style="display: flex; gap: 6px; align-items: center;">
            <input type="checkbox" name="autostart" checked=${rec.autostart === true} onChange=${check('autostart')} />开机自启
          </label>
        </div>
      </div>
      <div class="field">
        <label>排重方式</label>
        <select name="dedupScope" style="width: 180px;" value=${shown(rec.dedupScope)} onChange=${text('dedupScope')}>
          <option value="day">当日排重</option>
          <option value="all">全量排重</option>
        </select>
        <div class="hint">当日排重：同一天内相同内容只记录一次，隔天可再次记录；全量排重：相同内容永远只记录一次。</div>
      </div>
      <div class="field">
        <label>主题</label>
        <select name="theme" style="width: 180px;" value=${shown(rec.theme)} onChange=${text('theme')}>
          <option value="dark">暗色</option>
          <option value="light">亮色</option>
          <option value="system">跟随系统</option>
        </select>
      </div>
    </div>
    <div class="save-bar">
      <button type="button" class="primary" disabled=${saving || stored === null} onClick=${save}>${saving ? '保存中…' : '保存设置'}</button>
      ${stored === null && loadError !== null
        ? html`<span class="hint load-error">${'读取设置失败：' + loadError}</span>`
        : html`<span class="hint">${'数据库与设置文件位于 ' + dataDirText() + '/'}</span>`}
    </div>
  `;
}
