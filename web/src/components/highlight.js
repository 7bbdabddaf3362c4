// Marks the query in a preview text. The result is a list of plain-text segments; the
// view turns them into text nodes and <span class="mark"> elements, so no part of the
// text is ever parsed as markup.

const escapeRegExp = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/**
 * Finds the trimmed query as one literal phrase, ignoring letter case, left to right
 * without overlaps. Each occurrence keeps its own letter case.
 * @returns {{text: string, mark: boolean}[]}
 */
export function highlightQuery(text, query) {
  const src = text ?? '';
  const q = (query ?? '').trim();
  if (!q || !src) return src ? [{ text: src, mark: false }] : [];
  const re = new RegExp(escapeRegExp(q), 'gi');
  const out = [];
  let last = 0;
  for (let m = re.exec(src); m; m = re.exec(src)) {
    if (m.index > last) out.push({ text: src.slice(last, m.index), mark: false });
    out.push({ text: m[0], mark: true });
    last = m.index + m[0].length;
  }
  if (last < src.length) out.push({ text: src.slice(last), mark: false });
  return out;
}
