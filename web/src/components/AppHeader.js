import { html } from 'htm/preact';
import { useLayoutEffect, useState } from 'preact/hooks';
import { appWindow, DRAG_REGION_ATTR } from '../bridge.js';
import { useAlive } from './hooks.js';

const ignore = () => {};

export function AppHeader({ compact, onToggleMode }) {
  const [maximized, setMaximized] = useState(false);
  const alive = useAlive();

  useLayoutEffect(() => {
    appWindow.isMaximized().then((v) => alive.current && setMaximized(v === true), ignore);
  }, []);

  const toggleMaximize = () => {
    const target = !maximized;
    (target ? appWindow.maximize() : appWindow.unmaximize()).then(() => alive.current && setMaximized(target), ignore);
  };
  const hide = () => appWindow.hide().catch(ignore);
  const drag = { [DRAG_REGION_ATTR]: '' };

  return html`
    <div class="header">
      <div class="drag" ...${drag}>
        <span class="app-title">栖语匣</span>${' '}<span class="app-subtitle">个人信息搜索和蒸馏工具 v1.0</span>
      </div>
      ${compact
        ? html`<button type="button" class="icon-btn" title="最大化（分类浏览）" onClick=${onToggleMode}>⛶</button>`
        : html`<button type="button" class="icon-btn" title="还原（精简搜索）" onClick=${onToggleMode}>🗕</button>
            <button type="button" class="icon-btn" title=${maximized ? '还原窗口' : '最大化（不遮挡任务栏）'} onClick=${toggleMaximize}>
              ${maximized ? '🗗' : '🗖'}
            </button>`}
      <button type="button" class="icon-btn" title="关闭到托盘（Esc）" onClick=${hide}>✕</button>
    </div>
  `;
}
