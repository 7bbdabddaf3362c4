// Shared set-up of the browser tests: a static server for a built folder on
// 127.0.0.1 (port chosen by the system), Debian's Chromium through playwright-core,
// and a fake native bridge installed before the page's script runs.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { extname, join, normalize, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const WEB_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const DIST = join(WEB_ROOT, 'dist');
export const CHROMIUM = process.env.KORVANE_CHROMIUM || '/usr/bin/chromium';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

export async function serveFolder(root) {
  if (!existsSync(join(root, 'index.html'))) throw new Error(`${root}/index.html is missing: build first`);
  const server = createServer(async (req, res) => {
    try {
      const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      let file = normalize(join(root, path));
      if (!file.startsWith(root)) throw new Error('outside');
      if (path.endsWith('/') || !(await stat(file).catch(() => null))?.isFile()) file = join(root, 'index.html');
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((ok) => server.close(ok)) };
}

export async function launchBrowser() {
  if (!existsSync(CHROMIUM)) throw new Error(`Chromium not found at ${CHROMIUM}`);
  return chromium.launch({
    executablePath: CHROMIUM,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

export const DEFAULT_SETTINGS = {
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
  theme: 'dark',
  weeklySummaryDay: 1,
  weeklySummaryTime: '00:15',
  weeklyPromptTemplate: '',
  dedupScope: 'day',
};

/** Answers the fake bridge gives unless a test says otherwise. */
export const DEFAULT_TABLE = {
  get_settings: { value: DEFAULT_SETTINGS },
  get_window_state: {
    value: { compactWidth: null, compactHeight: null, fullWidth: null, fullHeight: null, x: null, y: null },
  },
  'plugin:window|is_maximized': { value: false },
  'plugin:window|inner_size': { value: { width: 760, height: 560 } },
  'plugin:window|outer_position': { value: { x: 100, y: 80 } },
  search: { value: [] },
};

/**
 * Installed before the page script. window.__fake:
 *   calls    every posted message, as the exact JSON text
 *   table    cmd -> {value} | {error} | {defer: true} | function(args) returning one of those
 *   pending  deferred calls: {cmd, args, resolve(value), reject(error)}
 */
function fakeBridge(initialTable) {
  const fake = { calls: [], table: initialTable, pending: [] };
  window.__fake = fake;
  window.webkit = {
    messageHandlers: {
      korvane: {
        postMessage(text) {
          fake.calls.push(text);
          const msg = JSON.parse(text);
          return new Promise((done) => {
            const reply = (env) => done(JSON.stringify(env));
            let entry = fake.table[msg.cmd];
            if (typeof entry === 'function') entry = entry(msg.args);
            if (entry === undefined || entry === null) return reply({ ok: true, value: null });
            if (entry.defer) {
              fake.pending.push({
                cmd: msg.cmd,
                args: msg.args,
                resolve: (value) => reply({ ok: true, value }),
                reject: (error) => reply({ ok: false, error }),
              });
              return;
            }
            if ('error' in entry) return reply({ ok: false, error: entry.error });
            reply({ ok: true, value: entry.value });
          });
        },
      },
    },
  };
}

/**
 * Opens the page against the fake bridge.
 * options.table    overrides of DEFAULT_TABLE (plain data)
 * options.clock    install page.clock before loading (true, or {time})
 * options.url      the served folder's address
 * options.setup    async (page) => {} before navigation
 */
export async function openPage(browser, url, options = {}) {
  const context = await browser.newContext({ viewport: { width: 760, height: 560 }, ...(options.context ?? {}) });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  if (options.clock) await page.clock.install(options.clock === true ? {} : options.clock);
  await page.addInitScript(fakeBridge, { ...DEFAULT_TABLE, ...(options.table ?? {}) });
  if (options.setup) await options.setup(page);
  await page.goto(options.path ? new URL(options.path, url).href : url);
  if (options.waitReady !== false) await page.waitForFunction(() => window.__fake.calls.some((c) => JSON.parse(c).cmd === '__ready'));
  page.errors = errors;
  return page;
}

/** The calls recorded so far, parsed; `filter` keeps those whose cmd matches. */
export async function calls(page, filter) {
  const texts = await page.evaluate(() => window.__fake.calls.slice());
  const parsed = texts.map((t) => ({ text: t, ...JSON.parse(t) }));
  if (!filter) return parsed;
  const match = typeof filter === 'function' ? filter : (c) => (Array.isArray(filter) ? filter.includes(c.cmd) : c.cmd === filter);
  return parsed.filter(match);
}

export async function callTexts(page, filter) {
  return (await calls(page, filter)).map((c) => c.text);
}

export async function clearCalls(page) {
  await page.evaluate(() => (window.__fake.calls.length = 0));
}

/** Sets answers in the running page; values may be functions (serialised as source). */
export async function setAnswers(page, table) {
  const data = {};
  const fns = {};
  for (const [k, v] of Object.entries(table)) {
    if (typeof v === 'function') fns[k] = v.toString();
    else data[k] = v;
  }
  await page.evaluate(
    ([data, fns]) => {
      Object.assign(window.__fake.table, data);
      for (const [k, src] of Object.entries(fns)) window.__fake.table[k] = (0, eval)(`(${src})`);
    },
    [data, fns],
  );
}

/** Resolves (or rejects, with {error}) the oldest deferred call of a command. */
export async function settle(page, cmd, outcome) {
  const ok = await page.evaluate(
    ([cmd, outcome]) => {
      const i = window.__fake.pending.findIndex((p) => p.cmd === cmd);
      if (i < 0) return false;
      const [p] = window.__fake.pending.splice(i, 1);
      if (outcome && 'error' in outcome) p.reject(outcome.error);
      else p.resolve(outcome?.value ?? null);
      return true;
    },
    [cmd, outcome],
  );
  if (!ok) throw new Error(`no pending ${cmd} call`);
}

export async function pendingCount(page, cmd) {
  return page.evaluate((cmd) => window.__fake.pending.filter((p) => p.cmd === cmd).length, cmd);
}

export async function emit(page, name, payload = null) {
  await page.evaluate(([n, p]) => window.__korvaneEvent(n, JSON.stringify(p)), [name, payload]);
}

/** Lets pending promise callbacks and renders run. */
export async function flush(page) {
  await page.evaluate(() => new Promise((ok) => queueMicrotask(() => queueMicrotask(ok))));
  await page.evaluate(() => Promise.resolve());
}

/** A hit as the native search answers it. */
export function hit(id, fields = {}) {
  return {
    docType: 'entry',
    docId: String(id),
    title: `标题${id}`,
    content: `内容${id}`,
    category: '',
    tags: '',
    source: 'clipboard',
    createdAt: '2025-03-07 09:05:01',
    rank: 0,
    ...fields,
  };
}

export function entry(id, fields = {}) {
  return {
    id,
    rawContent: `原文${id}`,
    cleanContent: null,
    title: null,
    category: null,
    tags: null,
    source: 'manual',
    processed: false,
    createdAt: '2025-03-07 09:05:01',
    processedAt: null,
    ...fields,
  };
}

/** Starts server and browser for one test file; call the returned stop() in after(). */
export async function startSuite(root = DIST) {
  const server = await serveFolder(root);
  const browser = await launchBrowser();
  return {
    url: server.url,
    browser,
    stop: async () => {
      await browser.close();
      await server.close();
    },
  };
}
