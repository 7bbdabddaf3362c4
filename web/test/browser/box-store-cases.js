// What a user does in a note box while the note before is being stored, for both boxes
// that store a typed note (the compact view's note box and the browse view's inspiration
// row). The store is held open until the test answers it.
import assert from 'node:assert/strict';
import { calls, entry, flush, pendingCount, settle } from './harness.js';

const typeOn = (page) => page.keyboard.type(' more');
const submit = (page, box) => page.keyboard.press(box.key);

/**
 * Each case: the box's text when the first store starts, what the user does during it,
 * whether that store fails, the contents sent to add_entry, the box while a second store
 * runs (when there is one) and the box at the end.
 */
export const DURING_STORE = [
  { name: 'typing on stays in the box', during: typeOn, sent: ['one'], end: 'one more' },
  {
    name: 'a box still holding the sent text empties, and the key pressed again stores nothing more',
    start: '  one  ',
    during: async (page, box) => {
      await submit(page, box);
      await submit(page, box);
    },
    sent: ['one'],
    end: '',
  },
  {
    name: 'a new note, the key twice and a click: stored once after the first',
    during: async (page, box) => {
      await page.fill(box.input, 'two');
      await submit(page, box);
      await submit(page, box);
      assert.equal(await page.$eval(box.button, (b) => b.disabled), false, 'the button takes a click during a store');
      await page.click(box.button);
    },
    sent: ['one', 'two'],
    between: 'two',
    end: '',
  },
  { name: 'a failure keeps the text, and the key pressed meanwhile does not send it again', during: submit, fails: true, sent: ['one'], end: 'one' },
  {
    name: 'a failure keeps the text typed on, and the key pressed meanwhile stores it after',
    during: async (page, box) => {
      await typeOn(page);
      await submit(page, box);
    },
    fails: true,
    sent: ['one', 'one more'],
    between: 'one more',
    end: '',
  },
];

const FAILURE = '重复内容，今天已记录过';
const toastText = (page) => page.evaluate(() => document.querySelector('.toast')?.textContent ?? null);
const addEntryPending = (page) => page.waitForFunction(() => window.__fake.pending.some((p) => p.cmd === 'add_entry'));

/** add_entry (its content) and update_entry (its id) in the order sent. */
async function storeTrail(page) {
  return (await calls(page, ['add_entry', 'update_entry'])).map((c) => (c.cmd === 'add_entry' ? `add ${c.args.content}` : `update ${c.args.id}`));
}

/**
 * Runs one case on a fresh page. `box`: open() gives a page whose add_entry is held open
 * and whose box shows; input, button, key; stored and failed(error), the toasts; and
 * whether each stored entry is categorised after (update_entry).
 */
export async function runDuringStore(box, c) {
  const page = await box.open();
  await page.fill(box.input, c.start ?? 'one');
  await page.focus(box.input);
  await submit(page, box);
  await addEntryPending(page);
  await c.during(page, box);
  await flush(page);
  assert.equal(await pendingCount(page, 'add_entry'), 1, 'one store at a time');

  await settle(page, 'add_entry', c.fails ? { error: FAILURE } : { value: entry(1) });
  const firstToast = c.fails ? box.failed(FAILURE) : box.stored;
  if (c.between === undefined) {
    // A second store would be sent in the same turn as this toast.
    await page.waitForSelector('.toast');
  } else {
    await page.waitForFunction(() => window.__fake.calls.filter((t) => t.includes('"cmd":"add_entry"')).length === 2);
    await addEntryPending(page);
    assert.equal(await page.inputValue(box.input), c.between);
    await settle(page, 'add_entry', { value: entry(2) });
    await page.waitForFunction((sel) => document.querySelector(sel).value === '', box.input);
  }
  assert.equal(await toastText(page), c.between === undefined ? firstToast : box.stored);
  assert.equal(await page.inputValue(box.input), c.end);

  const stores = c.sent.flatMap((text, i) => {
    const ok = !(c.fails && i === 0);
    return [`add ${text}`, ...(ok && box.categorises ? [`update ${i + 1}`] : [])];
  });
  assert.deepEqual(await storeTrail(page), stores);
  await page.context().close();
}
