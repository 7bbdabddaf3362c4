import { test } from 'node:test';
import assert from 'node:assert/strict';
import { escapeHtml, renderInline, renderMarkdown } from '../../src/components/markdown.js';

const A = (href, text) => `<a href="${href}" target="_blank" rel="noreferrer">${text}</a>`;

test('escapeHtml: & < > and the double quote, in that order; the apostrophe stays', () => {
  assert.equal(escapeHtml(`&lt; <a href="x">'</a>`), `&amp;lt; &lt;a href=&quot;x&quot;&gt;'&lt;/a&gt;`);
});

test('renderInline table', () => {
  const table = [
    ['plain', 'plain'],
    ['`a<b`', '<code>a&lt;b</code>'],
    ['``', '``'],
    ['**bold** and **', '<strong>bold</strong> and **'],
    ['**a `c` b**', '<strong>a <code>c</code> b</strong>'],
    ['***x***', '*<strong>x</strong>*'],
    ['**a*b**', '**a*b**'],
    ['`[l](https://a.b/)`', `<code>${A('https://a.b/', 'l')}</code>`],
    ['[t](https://a.b/?x=1&y=2)', A('https://a.b/?x=1&amp;y=2', 't')],
    ['[t](http://a)', A('http://a', 't')],
    ['[**b**](https://a)', A('https://a', '<strong>b</strong>')],
    // Only http(s), case-sensitive, checked on the address itself.
    ['[t](javascript:alert(1))', '[t](javascript:alert(1))'],
    ['[t](JavaScript:alert(1))', '[t](JavaScript:alert(1))'],
    ['[t](data:text/html,<script>x</script>)', '[t](data:text/html,&lt;script&gt;x&lt;/script&gt;)'],
    ['[t](HTTPS://a)', '[t](HTTPS://a)'],
    ['[t](ftp://a)', '[t](ftp://a)'],
    ['[t](https://)', '[t](https://)'],
    ['[t](https://a b)', '[t](https://a b)'],
    ['[t]( https://a)', '[t]( https://a)'],
    // Attribute injection: no quote can close the href, and the apostrophe is inside a
    // double-quoted value.
    ['[x](https://a"onmouseover="alert(1))', A('https://a&quot;onmouseover=&quot;alert(1', 'x') + ')'],
    ["[x](https://a'onmouseover='alert(1))", A("https://a'onmouseover='alert(1", 'x') + ')'],
    ['[x](https://a><script>alert(1)</script>)', A('https://a&gt;&lt;script&gt;alert(1', 'x') + '&lt;/script&gt;)'],
    ['<img src=x onerror="alert(1)">', '&lt;img src=x onerror=&quot;alert(1)&quot;&gt;'],
  ];
  for (const [input, expected] of table) assert.equal(renderInline(input), expected, input);
});

test('renderMarkdown table', () => {
  const table = [
    ['', ''],
    [' \t　', ''],
    ['a\n\nb', '<p>a</p>\n\n<p>b</p>'],
    // Fences: the language word is dropped, the body is escaped only, unclosed fences close.
    ['```js\n**x** <b>\n# h\n- i\n```', '<pre>\n**x** &lt;b&gt;\n# h\n- i\n</pre>'],
    ['```\ncode', '<pre>\ncode\n</pre>'],
    ['- a\n```\nx', '<ul>\n<li>a</li>\n</ul>\n<pre>\nx\n</pre>'],
    [' ```\nx', '<p> ```</p>\n<p>x</p>'],
    // Headings 1-4; five marks, a mark glued to text, and # with the ideographic space.
    ['# a\n## b\n### c\n#### d', '<h1>a</h1>\n<h2>b</h2>\n<h3>c</h3>\n<h4>d</h4>'],
    ['##### e', '<p>##### e</p>'],
    ['#x', '<p>#x</p>'],
    ['#　标题', '<h1>标题</h1>'],
    ['##   **b** <i>', '<h2><strong>b</strong> &lt;i&gt;</h2>'],
    // Rules.
    ['---', '<hr />'],
    ['  -----  ', '<hr />'],
    ['- - -', '<ul>\n<li>- -</li>\n</ul>'],
    // One list kind for bullets and numbers; numbers are dropped.
    ['1. a\n- b\n* c', '<ul>\n<li>a</li>\n<li>b</li>\n<li>c</li>\n</ul>'],
    ['- a\n\n- b', '<ul>\n<li>a</li>\n</ul>\n\n<ul>\n<li>b</li>\n</ul>'],
    ['- 1. x', '<ul>\n<li>x</li>\n</ul>'],
    ['-x\n**b** y\n  - indented', '<p>-x</p>\n<p><strong>b</strong> y</p>\n<p>  - indented</p>'],
    ['- a\ntext', '<ul>\n<li>a</li>\n</ul>\n<p>text</p>'],
    // Hostile text is shown as typed.
    ['> quote', '<p>&gt; quote</p>'],
    ['<script>alert(1)</script>', '<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>'],
    ['- <img src=x onerror=alert(1)>', '<ul>\n<li>&lt;img src=x onerror=alert(1)&gt;</li>\n</ul>'],
    ['[x](javascript:alert(1))', '<p>[x](javascript:alert(1))</p>'],
    ['- see [doc](https://a.b/c?d=1&e=2)', `<ul>\n<li>see ${A('https://a.b/c?d=1&amp;e=2', 'doc')}</li>\n</ul>`],
    // A lone CR does not end a line; trailing white space is dropped.
    ['a\rb  ', '<p>a\rb</p>'],
  ];
  for (const [input, expected] of table) assert.equal(renderMarkdown(input), expected, JSON.stringify(input));
});

test('CR LF renders exactly as LF', () => {
  const text = '# T\n\n```\nx  \n```\n- a\n1. b\n---\n[l](https://a)\n';
  assert.equal(renderMarkdown(text.replace(/\n/g, '\r\n')), renderMarkdown(text));
});
