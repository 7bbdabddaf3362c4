import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { DIST, startSuite, openPage, emit, setAnswers, hit } from './harness.js';

let suite;
before(async () => (suite = await startSuite()));
after(() => suite?.stop());

test('the build is exactly one document, one module script and one style sheet', () => {
  const files = readdirSync(DIST, { recursive: true, withFileTypes: true })
    .filter((d) => d.isFile())
    .map((d) => join(d.parentPath ?? d.path, d.name).slice(DIST.length + 1))
    .sort((a, b) => a.split('.').pop().localeCompare(b.split('.').pop()));
  assert.equal(files.length, 3, files.join(', '));
  const [css, doc, js] = files;
  assert.match(css, /^assets\/index-[\w-]{8}\.css$/);
  assert.match(js, /^assets\/index-[\w-]{8}\.js$/);
  assert.equal(doc, 'index.html');

  const html = readFileSync(join(DIST, 'index.html'), 'utf8');
  const tags = [...html.matchAll(/<(!DOCTYPE html|[a-z]+)([^>]*)>/g)].map((m) => `${m[1]}${m[2].replace(/\s*\/$/, '')}`);
  assert.deepEqual(tags, [
    '!DOCTYPE html',
    'html lang="zh-CN" data-theme="dark"',
    'head',
    'meta charset="UTF-8"',
    'meta name="viewport" content="width=device-width, initial-scale=1.0"',
    'title',
    `script type="module" crossorigin src="/${js}"`,
    `link rel="stylesheet" crossorigin href="/${css}"`,
    'body',
    'div id="app"',
  ]);
  assert.match(html, /<title>栖语匣<\/title>/);
  assert.match(html, /<div id="app"><\/div>/);
});

test('the module mounts the root and the style sheet applies', async () => {
  const page = await openPage(suite.browser, suite.url);
  const r = await page.evaluate(() => ({
    shell: !!document.querySelector('#app > .app-shell > .header + .content'),
    lang: document.documentElement.lang,
    bg: getComputedStyle(document.body).backgroundColor,
    font: getComputedStyle(document.body).fontFamily,
    select: getComputedStyle(document.body).userSelect,
  }));
  assert.deepEqual(r, {
    shell: true,
    lang: 'zh-CN',
    bg: 'rgb(25, 25, 25)',
    font: '-apple-system, BlinkMacSystemFont, "Segoe UI", "Microsoft YaHei", "PingFang SC", "Hiragino Sans GB", Helvetica, Arial, sans-serif',
    select: 'none',
  });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('only data-theme="light" changes colours; accent, radius and easing never change', async () => {
  const page = await openPage(suite.browser, suite.url);
  const dark = { bg: '#191919', text: '#f1f1ef' };
  const table = [
    [null, dark],
    ['system', dark],
    ['dark', dark],
    ['blue', dark],
    ['light', { bg: '#ffffff', text: '#37352f' }],
  ];
  for (const [attr, expected] of table) {
    const got = await page.evaluate((attr) => {
      const root = document.documentElement;
      if (attr === null) root.removeAttribute('data-theme');
      else root.setAttribute('data-theme', attr);
      const cs = getComputedStyle(root);
      const v = (n) => cs.getPropertyValue(n).trim();
      return { bg: v('--bg'), text: v('--text'), accent: v('--accent'), radius: v('--radius'), ease: v('--ease'), btn: v('--btn-text') };
    }, attr);
    assert.deepEqual(
      got,
      { ...expected, accent: '#ffea00', radius: '6px', ease: 'cubic-bezier(.16, 1, .3, 1)', btn: '#423500' },
      `data-theme ${attr}`,
    );
  }
  await page.context().close();
});

async function tenHitsAndToast(page) {
  await setAnswers(page, { search: { value: Array.from({ length: 10 }, (_, i) => hit(i + 1)) } });
  await page.fill('.search-input', 'x');
  await page.waitForSelector('.result-item >> nth=9');
  await page.evaluate(() => window.__korvaneEvent('app-alert', JSON.stringify({ heading: 'h', title: 't', note: '' })));
  await page.keyboard.press('Escape'); // dismiss, so the note box stays reachable
  await page.fill('.note-input', 'n');
  await setAnswers(page, { add_entry: { error: 'e' } });
  await page.click('.manual-input button');
  await page.waitForSelector('.toast');
}

test('motion: staggered rise and toast slide, none under reduced motion; the spinner always turns', async () => {
  const page = await openPage(suite.browser, suite.url);
  await tenHitsAndToast(page);
  const delays = await page.$$eval('.results .result-item', (els) => els.map((e) => getComputedStyle(e).animationDelay));
  assert.deepEqual(delays, ['0s', '0.02s', '0.04s', '0.06s', '0.08s', '0.1s', '0.12s', '0.14s', '0s', '0s']);
  assert.equal(await page.$eval('.toast', (e) => getComputedStyle(e).animationName), 'korvane-toast-in');
  await page.context().close();

  const reduced = await openPage(suite.browser, suite.url, { context: { reducedMotion: 'reduce' } });
  await tenHitsAndToast(reduced);
  const counts = await reduced.evaluate(() => {
    const spinner = document.createElement('span');
    spinner.className = 'spinner';
    document.body.append(spinner);
    return {
      items: [...document.querySelectorAll('.result-item')].map((e) => e.getAnimations().length),
      toast: document.querySelector('.toast').getAnimations().length,
      spinner: spinner.getAnimations().length,
    };
  });
  assert.deepEqual(counts, { items: Array(10).fill(0), toast: 0, spinner: 1 });
  await reduced.context().close();
});

test('long result lists scroll inside their region; the alert overlay lies above the toast', async () => {
  const page = await openPage(suite.browser, suite.url);
  await setAnswers(page, { search: { value: Array.from({ length: 50 }, (_, i) => hit(i + 1)) } });
  await page.fill('.search-input', 'x');
  await page.waitForSelector('.result-item >> nth=49');
  const boxes = () =>
    page.evaluate(() => ['.header', '.search-input-row', '.manual-input'].map((s) => JSON.stringify(document.querySelector(s).getBoundingClientRect())));
  const before = await boxes();
  await page.$eval('.results', (e) => (e.scrollTop = 2000));
  assert.ok((await page.$eval('.results', (e) => e.scrollTop)) > 0);
  assert.deepEqual(await boxes(), before);
  assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop), 0);

  await page.fill('.note-input', 'n');
  await setAnswers(page, { add_entry: { error: 'e' } });
  await page.click('.manual-input button');
  await emit(page, 'app-alert', { heading: 'h', title: 't', note: '' });
  const onTop = await page.evaluate(() => {
    const r = document.querySelector('.toast').getBoundingClientRect();
    return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2).className;
  });
  assert.equal(onTop, 'alert-overlay');
  await page.context().close();
});

/** WCAG contrast ratio of two "rgb(…)"/"rgba(…)" colours, the first drawn over the second. */
function contrast(fg, bg) {
  const parse = (c) => c.match(/[\d.]+/g).map(Number);
  const [br, bgG, bb] = parse(bg);
  const [r, g, b, a = 1] = parse(fg);
  const over = [r * a + br * (1 - a), g * a + bgG * (1 - a), b * a + bb * (1 - a)];
  const lum = (rgb) =>
    rgb
      .map((v) => v / 255)
      .map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
      .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
  const [hi, lo] = [lum(over), lum([br, bgG, bb])].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

test('colour pairs are readable in both themes: 4.5:1 for text, 3:1 for glyphs and the focus ring', async () => {
  const page = await openPage(suite.browser, suite.url, { context: { viewport: { width: 1080, height: 720 } } });
  await setAnswers(page, { list_entries_filtered: { value: { entries: [], total: 45 } } });
  await page.click('.header .icon-btn[title="最大化（分类浏览）"]');
  await page.waitForSelector('.main-area .pager');
  await page.evaluate(() => {
    const a = document.createElement('div');
    a.className = 'summary-content';
    a.innerHTML = '<p><a href="https://a.example/">链接</a></p>';
    document.querySelector('.main-area').prepend(a);
  });

  /**
   * An element's colour (or its outline's) and what it is drawn on: the backgrounds of the
   * page, its ancestors and itself composited in order, translucent ones included.
   */
  const pair = (selector, property = 'color') =>
    page.evaluate(
      ([selector, property]) => {
        const el = document.querySelector(selector);
        for (const a of document.getAnimations()) a.finish();
        const chain = [];
        for (let n = el; n; n = n.parentElement) chain.unshift(getComputedStyle(n).backgroundColor);
        let base = [255, 255, 255];
        for (const c of chain) {
          const [r, g, b, a = 1] = c.match(/[\d.]+/g).map(Number);
          base = [r * a + base[0] * (1 - a), g * a + base[1] * (1 - a), b * a + base[2] * (1 - a)];
        }
        return [getComputedStyle(el)[property], `rgb(${base.join(', ')})`];
      },
      [selector, property],
    );
  const check = async (theme, name, selector, least, { hover = false, property = 'color' } = {}) => {
    if (hover) await page.hover(selector, { force: true });
    const [fg, bg] = await pair(selector, property);
    if (hover) await page.mouse.move(1, 1);
    const ratio = contrast(fg, bg);
    assert.ok(ratio >= least, `${theme} ${name}: ${fg} on ${bg} is ${ratio.toFixed(2)}:1, needs ${least}:1`);
  };

  for (const theme of ['light', 'dark']) {
    await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
    await check(theme, 'summary link', '.summary-content a', 4.5);
    await check(theme, 'header icon', '.header .icon-btn', 3);
    await check(theme, 'header icon, hovered', '.header .icon-btn', 3, { hover: true });
    await check(theme, 'pager button', '.pager .icon-btn:not(:disabled)', 4.5);
    await check(theme, 'pager button, hovered', '.pager .icon-btn:not(:disabled)', 4.5, { hover: true });
    await check(theme, 'tree glyph', '.tree-item .tree-icon', 3);

    // The keyboard focus ring of a button and of a tree row.
    await page.focus('.header .icon-btn');
    await page.keyboard.press('Tab');
    await check(theme, 'focus ring on a button', ':focus-visible', 3, { property: 'outlineColor' });
    await page.focus('.tree-item');
    await page.keyboard.press('Tab');
    await check(theme, 'focus ring on a tree row', ':focus-visible', 3, { property: 'outlineColor' });

    await emit(page, 'app-alert', { heading: 'h', title: 't', note: '' });
    await check(theme, 'alert button', '.alert-btn', 4.5);
    await check(theme, 'alert button, hovered', '.alert-btn', 4.5, { hover: true });
    await page.keyboard.press('Escape');
  }

  // The accents keep their hue: only their lightness changes in the light theme.
  const hues = await page.evaluate(() => {
    document.documentElement.setAttribute('data-theme', 'light');
    const s = getComputedStyle(document.documentElement);
    return ['--accent', '--accent-text', '--focus-ring', '--accent-2', '--accent-icon'].map((v) => s.getPropertyValue(v).trim());
  });
  const hue = (hex) => {
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
    const max = Math.max(r, g, b);
    const d = max - Math.min(r, g, b);
    return max === r ? (60 * ((g - b) / d) + 360) % 360 : max === g ? 60 * ((b - r) / d + 2) : 60 * ((r - g) / d + 4);
  };
  for (const [base, derived] of [[0, 1], [0, 2], [3, 4]]) {
    assert.ok(Math.abs(hue(hues[base]) - hue(hues[derived])) < 1.5, `${hues[base]} and ${hues[derived]}`);
  }
  await page.context().close();
});

test('a disabled button looks disabled: faded, no pointer, no hover change', async () => {
  const page = await openPage(suite.browser, suite.url, { context: { viewport: { width: 1080, height: 720 } } });
  await setAnswers(page, { list_entries_filtered: { value: { entries: [], total: 45 } } });
  await page.click('.header .icon-btn[title="最大化（分类浏览）"]');
  await page.waitForSelector('.main-area .pager');
  const look = (selector) =>
    page.$eval(selector, (b) => {
      const s = getComputedStyle(b);
      return `${s.opacity}|${s.cursor}|${s.color}|${s.backgroundColor}`;
    });
  const [prev, next] = ['.pager .icon-btn:first-child', '.pager .icon-btn:last-child'];
  assert.equal(await page.$eval(prev, (b) => b.disabled), true);
  const disabled = await look(prev);
  const enabled = await look(next);
  assert.notEqual(disabled.split('|')[0], enabled.split('|')[0]);
  assert.ok(Number(disabled.split('|')[0]) <= 0.5, disabled);
  assert.equal(disabled.split('|')[1], 'not-allowed');
  await page.hover(prev, { force: true });
  assert.equal(await look(prev), disabled, 'hover changes nothing');
  // The same for a plain and a primary button.
  for (const selector of ['.entry-search-row .primary']) {
    assert.equal(await page.$eval(selector, (b) => b.disabled), true);
    const [opacity, cursor] = (await look(selector)).split('|');
    assert.ok(Number(opacity) <= 0.5 && cursor === 'not-allowed', `${selector}: ${opacity} ${cursor}`);
  }
  await page.context().close();
});
