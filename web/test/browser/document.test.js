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
