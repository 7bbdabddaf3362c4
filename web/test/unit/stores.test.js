import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writable, modeStore, viewStore, settingsStore, toastStore, remindersRequested } from '../../src/services/stores.js';

function counting(store) {
  const seen = [];
  store.subscribe((v) => seen.push(v));
  seen.length = 0; // drop the immediate call
  return seen;
}

test('initial values', () => {
  assert.deepEqual(
    [modeStore.get(), viewStore.get(), settingsStore.get(), toastStore.get(), remindersRequested.get()],
    ['compact', 'search', null, null, false],
  );
});

test('a text or boolean set to its current value does not notify; a record always does', () => {
  const rec = { theme: 'dark' };
  const cases = [
    ['', ['a', 'a', 'b', 'b'], ['a', 'b']],
    [false, [false, true, true, false], [true, false]],
    [null, [rec, rec], [rec, rec]],
    [null, [{}, {}], [{}, {}]],
    ['x', [null, null, 'x'], [null, 'x']],
  ];
  for (const [initial, sets, expected] of cases) {
    const s = writable(initial);
    const seen = counting(s);
    for (const v of sets) s.set(v);
    assert.deepEqual(seen, expected, `from ${JSON.stringify(initial)} setting ${JSON.stringify(sets)}`);
  }
});
