import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installFakeBridge } from './fake-bridge.js';

let failOn = null;
let windowState = {};
const calls = installFakeBridge((msg) => {
  if (msg.cmd === failOn) return { ok: false, error: 'refused' };
  if (msg.cmd === 'get_window_state') return windowState === 'fail' ? { ok: false, error: 'x' } : { ok: true, value: windowState };
  return { ok: true, value: null };
});
const geo = await import('../../src/services/geometry.js');

const SIZE = 'plugin:window|set_size';
const POS = 'plugin:window|set_position';
const CENTER = '{"cmd":"plugin:window|center","args":{}}';
const logical = (w, h) => `{"cmd":"${SIZE}","args":{"width":${w},"height":${h},"unit":"logical"}}`;
const physical = (w, h) => `{"cmd":"${SIZE}","args":{"width":${w},"height":${h},"unit":"physical"}}`;
const pos = (x, y) => `{"cmd":"${POS}","args":{"x":${x},"y":${y}}}`;

test('applyWindowMode sizes and places the window from the cache', async () => {
  const table = [
    // cache, mode function, expected window calls
    [{}, geo.enterCompactMode, [logical(760, 560), CENTER]],
    [{}, geo.enterFullMode, [logical(1080, 720), CENTER]],
    [{ compactWidth: 900 }, geo.enterCompactMode, [logical(760, 560), CENTER]],
    [{ compactWidth: 900, compactHeight: 0 }, geo.enterCompactMode, [logical(760, 560), CENTER]],
    [{ compactWidth: 900, compactHeight: null }, geo.enterCompactMode, [logical(760, 560), CENTER]],
    [{ compactWidth: 900, compactHeight: 650, fullWidth: 1500, fullHeight: 1000 }, geo.enterCompactMode, [physical(900, 650), CENTER]],
    [{ compactWidth: 900, compactHeight: 650, fullWidth: 1500, fullHeight: 1000 }, geo.enterFullMode, [physical(1500, 1000), CENTER]],
    [{ x: 0, y: 0 }, geo.enterCompactMode, [logical(760, 560), pos(0, 0)]],
    [{ x: -20, y: 30 }, geo.enterFullMode, [logical(1080, 720), pos(-20, 30)]],
    [{ x: 15, y: null }, geo.enterCompactMode, [logical(760, 560), CENTER]],
    [{ y: 15 }, geo.enterCompactMode, [logical(760, 560), CENTER]],
  ];
  for (const [cache, enter, expected] of table) {
    geo.setCachedWindowState(cache);
    calls.length = 0;
    await enter();
    assert.deepEqual(calls, expected, JSON.stringify(cache));
  }
});

test('a failing window step skips the rest and reaches the caller', async () => {
  geo.setCachedWindowState({});
  calls.length = 0;
  failOn = SIZE;
  await assert.rejects(geo.enterCompactMode(), (e) => e === 'refused');
  failOn = null;
  assert.deepEqual(calls, [logical(760, 560)]);
});

test('loadWindowState fills the cache, and a failure empties it silently', async () => {
  windowState = { compactWidth: 1, compactHeight: 2, fullWidth: null, fullHeight: null, x: 3, y: 4 };
  await geo.loadWindowState();
  assert.deepEqual(geo.getCachedWindowState(), windowState);
  windowState = 'fail';
  await geo.loadWindowState();
  assert.deepEqual(geo.getCachedWindowState(), {});
});
