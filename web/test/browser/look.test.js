// What the person sees of the page's controls, read from what the browser renders: the
// contrast of every text in every view and both themes, long unbroken texts kept inside
// the window, check boxes, selects beside text fields and the read-only raw content box.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, openPage, emit, setAnswers, entry, hit, calls, DEFAULT_SETTINGS } from './harness.js';
import { entryList } from './browse-fixture.js';
import { HITS, ENTRIES, BROWSE, SUMMARY, REMINDERS, reminder } from './sample-data.js';

let suite;
before(async () => (suite = await startSuite()));
after(() => suite?.stop());

const THEMES = ['light', 'dark'];
const setTheme = (page, theme) => page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);

const COMPACT_TABLE = {
  search: { value: HITS },
  ai_answer: { value: '根据检索结果：\n1. 生命周期标注描述引用间的关系；\n2. 不要返回局部变量的引用。' },
  get_entry: { value: entry(12, { title: 'Rust 生命周期笔记', rawContent: '生命周期标注只描述引用之间的关系。', category: '代码', tags: '["rust","笔记"]' }) },
  add_entry: { error: '重复内容，今天已记录过' },
};

/**
 * Walks the page through every view and state a person meets, calling `at(name)` in each:
 * the compact search view (empty, with hits, answer and note, a hovered hit, a toast, an
 * alert card, the entry editor), then the full mode (entry list, hovered rows, entry
 * detail, summaries, reminders, the new-reminder form, settings, about).
 */
async function tour(viewport, table, at) {
  const compact = await openPage(suite.browser, suite.url, {
    table: { ...COMPACT_TABLE, ...table },
    context: { viewport, reducedMotion: 'reduce' },
  });
  await at(compact, 'search view, empty');
  await compact.fill('.search-input', '生命周期');
  await compact.waitForSelector('.result-item');
  await compact.press('.search-input', 'Enter');
  await compact.waitForFunction(() => document.querySelector('.ai-answer') && !document.querySelector('.ai-answer .spinner'));
  await compact.fill('.note-input', '周末读完第三章');
  await at(compact, 'search view with hits, answer and note');
  await compact.hover('.result-item');
  await at(compact, 'search view, hit hovered');
  await compact.click('.manual-input button');
  await compact.waitForSelector('.toast');
  await at(compact, 'search view with a toast');
  await emit(compact, 'app-alert', { heading: '任务提醒', title: table.alertTitle ?? '喝水休息一下', note: table.alertNote ?? '站起来走动五分钟' });
  await compact.waitForSelector('.alert-card');
  await at(compact, 'alert card');
  await compact.keyboard.press('Escape');
  await compact.waitForSelector('.alert-card', { state: 'detached' });
  await compact.click(".result-item >> nth=0");
  await compact.waitForSelector('.detail');
  await at(compact, 'search view, entry editor');
  await compact.context().close();

  const full = await openPage(suite.browser, suite.url, {
    table: { ...COMPACT_TABLE, ...BROWSE, ...table },
    context: { viewport, reducedMotion: 'reduce' },
    setup: (p) => p.addInitScript((d) => (window.__entries = d), table.entries ?? ENTRIES),
  });
  await setAnswers(full, { list_entries_filtered: entryList });
  await full.click('.header .icon-btn[title="最大化（分类浏览）"]');
  await full.setViewportSize(viewport); // the fake window does not resize; the sizes under test are the page's
  await full.waitForSelector('.browse-view .main-area .result-item');
  await at(full, 'browse view, entry list');
  await full.hover('.main-area .result-item');
  await at(full, 'browse view, entry hovered');
  await full.hover('.tree-item.indent >> nth=1');
  await at(full, 'browse view, tree row hovered');
  await full.click('.main-area .result-item');
  await full.click('.detail button:text("查看更多 ▾")');
  await at(full, 'entry detail');
  const tree = (text) => full.click(`.tree-item:has(.txt:text-is("${text}"))`);
  await tree('每日汇总');
  await full.waitForSelector('.main-area .result-item');
  await at(full, 'summary list');
  await full.click('.main-area .result-item');
  await full.waitForSelector('.summary-content h1');
  await at(full, 'summary');
  await tree('循环任务');
  await full.waitForSelector('.main-area .result-item');
  await at(full, 'reminder list');
  await full.click('.main-area .result-item');
  await full.waitForSelector('.reminder-head');
  await at(full, 'reminder detail');
  await tree('新建任务');
  await full.waitForSelector('.reminder-form');
  await at(full, 'new reminder, once');
  await full.selectOption('select[name=kind]', 'weekly');
  await at(full, 'new reminder, weekly');
  await full.click('.sidebar-footer button:text("⚙ 设置")');
  await full.waitForSelector('.settings-form');
  await at(full, 'settings');
  await full.click('button:text("← 返回分类浏览")');
  await full.click('.sidebar-footer button:text("关于")');
  await full.waitForSelector('.about');
  await at(full, 'about');
  await full.context().close();
}

/**
 * Every text the page shows, with the colour it is drawn in and the colour behind it: the
 * backgrounds of the element and its ancestors composited from the page up, translucent ones
 * included. Field values and placeholders count; disabled controls and the inert page under an
 * alert card do not (nobody is asked to read them).
 */
function renderedTexts() {
  for (const a of document.getAnimations()) a.finish();
  const rgba = (c) => {
    const [r, g, b, a = 1] = c.match(/[\d.]+/g).map(Number);
    return [r, g, b, a];
  };
  const over = (top, base) => top.slice(0, 3).map((v, i) => v * top[3] + base[i] * (1 - top[3]));
  const behind = (el) => {
    const chain = [];
    for (let n = el; n; n = n.parentElement) chain.unshift(rgba(getComputedStyle(n).backgroundColor));
    return chain.reduce((base, c) => over(c, base), [255, 255, 255]);
  };
  const opacity = (el) => {
    let o = 1;
    for (let n = el; n; n = n.parentElement) o *= Number(getComputedStyle(n).opacity);
    return o;
  };
  const shown = (el) => {
    const s = getComputedStyle(el);
    return el.getClientRects().length > 0 && s.visibility === 'visible' && opacity(el) > 0;
  };
  const out = [];
  const add = (el, text, color) => {
    const s = getComputedStyle(el);
    const size = parseFloat(s.fontSize);
    // Large text, and glyphs that stand for a picture (arrows, ＋, ▤), are read at 3:1.
    const large = size >= 24 || (size >= 18.66 && Number(s.fontWeight) >= 700) || !/[\p{L}\p{N}]/u.test(text);
    const fg = rgba(color);
    fg[3] *= opacity(el);
    out.push({ text: text.trim().slice(0, 30), where: el.className || el.tagName.toLowerCase(), fg: over(fg, behind(el)), bg: behind(el), large });
  };
  for (const el of document.body.querySelectorAll('*')) {
    if (el.closest(':disabled, [inert], option, script, style') || !shown(el)) continue;
    if (el.matches('input:not([type=checkbox]), textarea')) {
      if (el.value !== '') add(el, el.value, getComputedStyle(el).color);
      else if (el.placeholder) add(el, el.placeholder, getComputedStyle(el, '::placeholder').color);
      continue;
    }
    if (el.matches('select')) {
      const chosen = el.selectedOptions[0];
      if (chosen) add(el, chosen.textContent, getComputedStyle(el).color);
      continue;
    }
    const own = [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent).join('');
    if (own.trim() !== '') add(el, own, getComputedStyle(el).color);
  }
  return out;
}

function contrast(fg, bg) {
  const lum = (rgb) =>
    rgb
      .map((v) => v / 255)
      .map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
      .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
  const [hi, lo] = [lum(fg), lum(bg)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

test('every text in every view is readable in both themes: 4.5:1, 3:1 for large text and glyphs', async () => {
  const faults = [];
  let counted = 0;
  await tour({ width: 1080, height: 720 }, {}, async (page, view) => {
    for (const theme of THEMES) {
      await setTheme(page, theme);
      const texts = await page.evaluate(renderedTexts);
      assert.ok(texts.length > 0, `${view}: no text found`);
      counted += texts.length;
      for (const t of texts) {
        const ratio = contrast(t.fg, t.bg);
        const least = t.large ? 3 : 4.5;
        if (ratio < least) {
          const rgb = (c) => `rgb(${c.map(Math.round).join(',')})`;
          faults.push(`${theme} ${view}: "${t.text}" (${t.where}) ${rgb(t.fg)} on ${rgb(t.bg)} is ${ratio.toFixed(2)}:1`);
        }
      }
    }
  });
  assert.ok(counted > 500, `only ${counted} texts were read`);
  assert.deepEqual([...new Set(faults)], []);
});

const LONG = {
  base64: 'QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0NTY3ODkrLw'.repeat(4),
  url: 'https://example.com/' + 'very-long-path-segment/'.repeat(8) + '?token=' + 'a1b2c3d4'.repeat(10),
  path: '/home/someone/' + 'projects/korvane/web/src/components/'.repeat(5) + 'ReminderPanel.js',
};

/**
 * Texts whose drawn lines reach past the box that clips them, or past the window; and
 * scrolling boxes that scroll sideways (a wide code block may).
 */
function cutTexts(marker) {
  const clipOf = (el) => {
    for (let n = el.parentElement; n; n = n.parentElement) {
      const s = getComputedStyle(n);
      if (s.overflowX !== 'visible' || s.overflowY !== 'visible') return n;
    }
    return document.documentElement;
  };
  const width = document.documentElement.clientWidth;
  const out = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (!n.textContent.includes(marker)) continue;
    const el = n.parentElement;
    if (el.closest('pre, input, textarea, select, .tree-label .txt, .summary-head .hint')) continue;
    const range = document.createRange();
    range.selectNodeContents(n);
    const clip = clipOf(el).getBoundingClientRect();
    for (const r of range.getClientRects()) {
      if (r.right > Math.min(clip.right, width) + 1) {
        out.push(`${el.className || el.tagName.toLowerCase()} "${n.textContent.slice(0, 24)}…" ends at ${Math.round(r.right)} past ${Math.round(Math.min(clip.right, width))}`);
        break;
      }
    }
  }
  for (const el of document.body.querySelectorAll('*')) {
    const s = getComputedStyle(el);
    if (el.matches('pre, input, textarea') || !/auto|scroll/.test(s.overflowX)) continue;
    if (el.scrollWidth > el.clientWidth + 1) out.push(`${el.className || el.tagName.toLowerCase()} scrolls sideways (${el.scrollWidth} > ${el.clientWidth})`);
  }
  return out;
}

test('long unbroken texts wrap inside lists, previews, summaries, details and cards', async () => {
  const faults = [];
  for (const [kind, long] of Object.entries(LONG)) {
    const table = {
      search: { value: [hit(1, { title: long, content: long, tags: JSON.stringify([long]), category: '链接' })] },
      ai_answer: { value: '见 ' + long },
      get_entry: { value: entry(1, { title: long, rawContent: long, tags: JSON.stringify([long]) }) },
      add_entry: { error: long },
      alertTitle: long,
      alertNote: long,
      entries: [entry(1, { title: long, cleanContent: long, tags: JSON.stringify([long]), category: '链接' })],
      list_summaries: { value: [{ ...SUMMARY, content: long }] },
      get_summary: { value: { ...SUMMARY, content: `# ${long}\n\n${long}\n\n- [${long}](https://example.com/)\n- \`${long}\`\n\n> ${long}` } },
      list_reminders: { value: [reminder(1, { title: long, note: long, kind: 'daily', timeOfDay: '09:00', nextFireAt: '2025-03-07 09:00:00' })] },
    };
    await tour({ width: 720, height: 500 }, table, async (page, view) => {
      for (const f of await page.evaluate(cutTexts, long.slice(0, 12))) faults.push(`${kind} ${view}: ${f}`);
    });
  }
  assert.deepEqual([...new Set(faults)], []);
});

const rgbOf = (css) => css.match(/[\d.]+/g).slice(0, 3).map(Number);

/** The pixels painted in `clip` (page coordinates): its width, height and RGBA bytes. */
async function paintedPixels(page, clip) {
  const png = await page.screenshot({ clip });
  const probe = await page.context().newPage();
  const pixels = await probe.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = new OffscreenCanvas(img.width, img.height).getContext('2d');
    c.drawImage(img, 0, 0);
    return { width: img.width, height: img.height, data: [...c.getImageData(0, 0, img.width, img.height).data] };
  }, png.toString('base64'));
  await probe.close();
  return pixels;
}

/** The colour at the centre of an element, as painted. */
async function centrePixel(page, selector) {
  await page.locator(selector).scrollIntoViewIfNeeded();
  const box = await page.locator(selector).boundingBox();
  const { data } = await paintedPixels(page, { x: Math.floor(box.x + box.width / 2), y: Math.floor(box.y + box.height / 2), width: 1, height: 1 });
  return data.slice(0, 3);
}

test('a check box is empty inside when unchecked and the accent with a tick when checked, in both themes', async () => {
  const page = await openPage(suite.browser, suite.url, { table: { get_settings: { value: { ...DEFAULT_SETTINGS, autostart: false, aiAnswerEnabled: true } } } });
  await page.click('.header .icon-btn[title="最大化（分类浏览）"]');
  await page.click('.sidebar-footer button:text("⚙ 设置")');
  await page.waitForSelector('.settings-form');
  const off = 'input[name=autostart]';
  const on = 'input[name=aiAnswerEnabled]';
  assert.equal(await page.$eval(off, (e) => e.checked), false);
  assert.equal(await page.$eval(on, (e) => e.checked), true);
  for (const theme of THEMES) {
    await setTheme(page, theme);
    await page.mouse.move(1, 1);
    const field = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    const inside = await centrePixel(page, off);
    const page_bg = rgbOf(field);
    const distance = (a, b) => Math.max(...a.map((v, i) => Math.abs(v - b[i])));
    assert.ok(distance(inside, page_bg) <= 24, `${theme}: an unchecked box is filled with rgb(${inside}) on rgb(${page_bg})`);
    // Its edge stands out from the page (3:1, a control's boundary)...
    const edge = rgbOf(await page.$eval(off, (e) => getComputedStyle(e).borderTopColor));
    assert.ok(contrast(edge, page_bg) >= 3, `${theme}: the unchecked box's edge rgb(${edge}) is ${contrast(edge, page_bg).toFixed(2)}:1`);
    // ...and a checked one is filled with the accent.
    const accent = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--accent').trim());
    const filled = await page.$eval(on, (e) => getComputedStyle(e).backgroundColor);
    assert.equal(filled, `rgb(${[1, 3, 5].map((i) => parseInt(accent.slice(i, i + 2), 16)).join(', ')})`, theme);
    assert.equal(await page.$eval(on, (e) => getComputedStyle(e, '::after').visibility), 'visible', `${theme}: the tick`);
    assert.equal(await page.$eval(off, (e) => getComputedStyle(e, '::after').visibility), 'hidden', `${theme}: no tick`);
  }
  // The box still answers the pointer and the keyboard.
  await page.click(off);
  assert.equal(await page.$eval(off, (e) => e.checked), true);
  await page.keyboard.press('Space');
  assert.equal(await page.$eval(off, (e) => e.checked), false);
  await page.context().close();
});

test('the raw content box looks and behaves read-only: no caret, ring or handle; selectable and copyable; never saved', async () => {
  const stored = entry(7, { title: '标题', rawContent: '原始的剪贴板内容', category: '代码', tags: '["a"]' });
  for (const where of ['search', 'browse']) {
    const page = await openPage(suite.browser, suite.url, {
      table: { search: { value: [hit(7)] }, get_entry: { value: stored }, ...BROWSE, update_entry: { value: null } },
      setup: (p) => p.addInitScript((d) => (window.__entries = d), [stored]),
    });
    if (where === 'search') {
      await page.fill('.search-input', 'x');
      await page.click('.result-item');
    } else {
      await setAnswers(page, { list_entries_filtered: entryList });
      await page.click('.header .icon-btn[title="最大化（分类浏览）"]');
      await page.click('.main-area .result-item');
    }
    const box = '.detail-raw';
    await page.waitForSelector(box);
    const look = () =>
      page.$eval(box, (e) => {
        const s = getComputedStyle(e);
        return { border: s.borderTopColor, shadow: s.boxShadow, background: s.backgroundColor };
      });
    const resting = await look();
    await page.click(box);
    assert.equal(await page.evaluate(() => document.activeElement.className), 'detail-raw', where);
    const s = await page.$eval(box, (e) => ({ readOnly: e.readOnly, resize: getComputedStyle(e).resize, caret: getComputedStyle(e).caretColor, select: getComputedStyle(e).userSelect }));
    assert.deepEqual(s, { readOnly: true, resize: 'none', caret: 'rgba(0, 0, 0, 0)', select: 'text' }, where);
    assert.deepEqual(await look(), resting, `${where}: focus changes nothing on a read-only box`);
    await page.keyboard.type('typed');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Control+A');
    const selected = await page.$eval(box, (e) => e.value.slice(e.selectionStart, e.selectionEnd));
    assert.equal(selected, '原始的剪贴板内容', `${where}: the text can be selected`);
    await page.click('.detail button.primary');
    await page.waitForFunction(() => document.querySelector('.toast')?.textContent === '已保存');
    const sent = (await calls(page, 'update_entry')).map((c) => c.args);
    assert.deepEqual(sent, [{ id: 7, title: '标题', category: '代码', tags: 'a' }], where);
    await page.context().close();
  }
});

/** What a field shows of itself, whatever its kind. */
function fieldLook(page, selector) {
  return page.$eval(selector, (e) => {
    for (const a of document.getAnimations()) a.finish();
    const s = getComputedStyle(e);
    return {
      height: e.getBoundingClientRect().height,
      background: s.backgroundColor,
      border: s.borderTopColor,
      radius: s.borderTopLeftRadius,
      shadow: s.boxShadow,
      color: s.color,
      opacity: s.opacity,
      font: s.font,
    };
  });
}

// Each state a person sees a field in: how to put a field in it and how to take it out again.
const FIELD_STATES = {
  resting: { enter: async () => {}, leave: async () => {} },
  hovered: { enter: (page, sel) => page.hover(sel), leave: (page) => page.mouse.move(1, 1) },
  focused: { enter: (page, sel) => page.focus(sel), leave: (page, sel) => page.$eval(sel, (e) => e.blur()) },
  disabled: {
    enter: (page, sel) => page.$eval(sel, (e) => (e.disabled = true)),
    leave: (page, sel) => page.$eval(sel, (e) => (e.disabled = false)),
  },
};

/**
 * Where the select's chevron is painted and how it reads: the select's text made transparent, the
 * marks left inside its edge are the chevron's. Columns are from the select's left edge.
 */
async function chevronOf(page, selector) {
  await page.$eval(selector, (e) => (e.style.color = 'transparent'));
  await page.locator(selector).scrollIntoViewIfNeeded();
  const box = await page.locator(selector).boundingBox();
  const { width, height, data } = await paintedPixels(page, box);
  const s = await page.$eval(selector, (e) => {
    const c = getComputedStyle(e);
    return { background: c.backgroundColor, border: parseFloat(c.borderLeftWidth), paddingRight: parseFloat(c.paddingRight) };
  });
  await page.$eval(selector, (e) => (e.style.color = ''));
  const bg = rgbOf(s.background);
  let left = Infinity;
  let best = 1;
  // Inside the edge and clear of the rounded corners.
  for (let y = 4; y < height - 4; y++) {
    for (let x = 4; x < width - 4; x++) {
      const px = data.slice((y * width + x) * 4, (y * width + x) * 4 + 3);
      if (Math.max(...px.map((v, i) => Math.abs(v - bg[i]))) <= 8) continue;
      left = Math.min(left, x);
      best = Math.max(best, contrast(px, bg));
    }
  }
  return { left, contrast: best, textEnd: width - s.border - s.paddingRight };
}

test('a select looks like the text field beside it at rest, hovered, focused and disabled, with a chevron clear of its text, in both themes', async () => {
  const page = await openPage(suite.browser, suite.url);
  await page.click('.header .icon-btn[title="最大化（分类浏览）"]');
  await page.click('.sidebar-footer button:text("⚙ 设置")');
  await page.waitForSelector('.settings-form');
  const field = 'input[name=model]';
  const selects = await page.$$eval('select', (all) => all.map((e) => `select[name=${e.name}]`));
  assert.equal(selects.length, 3);
  const faults = [];
  const inState = async (selector, { enter, leave }, read) => {
    await page.mouse.move(1, 1);
    await enter(page, selector);
    const seen = await read(selector);
    await leave(page, selector);
    return seen;
  };
  for (const theme of THEMES) {
    await setTheme(page, theme);
    for (const select of selects) {
      for (const [name, state] of Object.entries(FIELD_STATES)) {
        const where = `${theme} ${name} ${select}`;
        const wanted = await inState(field, state, (sel) => fieldLook(page, sel));
        const [look, chevron] = await inState(select, state, async (sel) => [await fieldLook(page, sel), await chevronOf(page, sel)]);
        for (const [key, value] of Object.entries(wanted)) {
          if (look[key] !== value) faults.push(`${where}: ${key} ${look[key]}, a text field's ${value}`);
        }
        if (chevron.left === Infinity) faults.push(`${where}: no chevron`);
        else if (chevron.contrast < 3) faults.push(`${where}: the chevron is ${chevron.contrast.toFixed(2)}:1`);
        else if (chevron.left < chevron.textEnd + 2) faults.push(`${where}: the chevron starts at ${chevron.left}px, the text may run to ${chevron.textEnd}px`);
      }
    }
  }
  assert.deepEqual(faults, []);
  await page.context().close();
});
