import { html } from 'htm/preact';
import { useLayoutEffect, useState } from 'preact/hooks';
import { api } from '../services/api.js';
import { errorText, getVersion } from '../bridge.js';
import { SITE_HOST, SITE_URL, TECH_STACK, dataDirText, summaryDirText } from '../services/constants.js';
import { viewStore } from '../services/stores.js';
import { showToast } from '../services/toast.js';
import { useAlive } from './hooks.js';
import { PROGRAM_VERSION } from 'virtual:korvane-program';

/** The product page: name, slogan, version, description, web site and three facts. */
export function AboutPage() {
  const [version, setVersion] = useState('');
  const alive = useAlive();

  useLayoutEffect(() => {
    getVersion().then(
      (v) => alive.current && setVersion(typeof v === 'string' ? v : ''),
      () => {},
    );
  }, []);

  const openSite = () => api.openUrl(SITE_URL).catch((e) => showToast(errorText(e)));

  return html`<div class="about">
    <div class="logo">栖语匣<span class="dot-accent">.</span></div>
    <div class="slogan">个人信息搜索和蒸馏工具</div>
    <span class="badge version">${'v' + (version !== '' ? version : PROGRAM_VERSION)}</span>
    <p class="desc">常驻系统托盘的个人信息工具：自动收集剪贴板内容与手动记录的灵感，${'\n'}经 AI 蒸馏为分类条目，支持全文搜索、每日 / 每周汇总和任务提醒。</p>
    <div class="meta">
      <div class="meta-row">
        <span class="k">官网</span>
        <button type="button" class="link-btn" title="在浏览器中打开" onClick=${openSite}>${SITE_HOST}</button>
      </div>
      <div class="meta-row"><span class="k">技术栈</span><span>${TECH_STACK}</span></div>
      <div class="meta-row"><span class="k">数据目录</span><span>${dataDirText()}</span></div>
      <div class="meta-row"><span class="k">汇总目录</span><span>${summaryDirText() + '（可在设置中修改）'}</span></div>
    </div>
    <button type="button" class="back" onClick=${() => viewStore.set('browse')}>← 返回分类浏览</button>
  </div>`;
}
