import { test } from 'node:test';
import assert from 'node:assert/strict';
import { highlightQuery } from '../../src/components/highlight.js';

// Segments written as text with [marked] parts.
const show = (segs) => segs.map((s) => (s.mark ? `[${s.text}]` : s.text)).join('');

test('highlightQuery marks literal, case-insensitive, non-overlapping occurrences', () => {
  const table = [
    ['Hello hello HELLO', 'hello', '[Hello] [hello] [HELLO]'],
    ['abc', '  b ', 'a[b]c'],
    ['a.b axb', '.', 'a[.]b axb'],
    ['f[0] = g[0]', '[0]', 'f[[0]] = g[[0]]'],
    ['x & y < z', '&', 'x [&] y < z'],
    ['a<b> c', '<b>', 'a[<b>] c'],
    ['&amp; amp', 'amp', '&[amp]; [amp]'],
    ['<img src=x>', 'i', '<[i]mg src=x>'],
    ['aaaa', 'aa', '[aa][aa]'],
    ['no match', 'zz', 'no match'],
    ['plain', '', 'plain'],
    ['plain', '   ', 'plain'],
    ['', 'x', ''],
    ['(a+b)*c', 'a+b', '([a+b])*c'],
  ];
  for (const [text, query, expected] of table) assert.equal(show(highlightQuery(text, query)), expected, `${text} / ${query}`);
});

test('the segments reassemble the text exactly', () => {
  const text = 'Ab<script>ab</script>&AB';
  assert.equal(highlightQuery(text, 'ab').map((s) => s.text).join(''), text);
});
