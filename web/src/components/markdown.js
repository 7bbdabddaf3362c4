// A small line-by-line Markdown renderer for summaries: code fences, headings 1-4,
// rules, one list kind, paragraphs, and inline code, bold and http(s) links.
//
// Every piece of input is escaped before any markup is added, so the only elements in
// the output are the ones written here. Link addresses must start with "http://" or
// "https://" (checked on the text itself, case-sensitively) and always end up inside a
// double-quoted href, in which the escaping leaves no double quote.

export function escapeHtml(text) {
  return String(text ?? '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

const CODE_SPAN = /`([^`]+)`/g;
const BOLD = /\*\*([^*]+)\*\*/g;
const LINK = /\[([^\]]+)\]\((https?:\/\/[^)\s]+)\)/g;

/** One line: escaped, then code spans, bold and links, each pass over the last one's output. */
export function renderInline(line) {
  return escapeHtml(line)
    .replace(CODE_SPAN, '<code>$1</code>')
    .replace(BOLD, '<strong>$1</strong>')
    .replace(LINK, '<a href="$2" target="_blank" rel="noreferrer">$1</a>');
}

const HEADING = /^(#{1,4})\s/;
const RULE = /^-{3,}$/;
const LIST_ITEM = /^(?:[-*]\s|\d+\.\s)/;

/** A whole text: one output line per input line, joined with line feeds. */
export function renderMarkdown(text) {
  const out = [];
  let inCode = false;
  let inList = false;
  const closeList = () => {
    if (inList) {
      out.push('</ul>');
      inList = false;
    }
  };

  for (const raw of String(text ?? '').split(/\r?\n/)) {
    const line = raw.trimEnd();
    if (line.startsWith('```')) {
      if (inCode) {
        out.push('</pre>');
        inCode = false;
      } else {
        closeList();
        out.push('<pre>');
        inCode = true;
      }
      continue;
    }
    if (inCode) {
      out.push(escapeHtml(line));
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      closeList();
      const level = heading[1].length;
      out.push(`<h${level}>${renderInline(line.slice(level).trimStart())}</h${level}>`);
      continue;
    }
    if (RULE.test(line.trim())) {
      closeList();
      out.push('<hr />');
      continue;
    }
    if (LIST_ITEM.test(line)) {
      if (!inList) {
        out.push('<ul>');
        inList = true;
      }
      const content = line.replace(/^[-*]\s/, '').replace(/^\d+\.\s/, '');
      out.push(`<li>${renderInline(content)}</li>`);
      continue;
    }
    closeList();
    out.push(line.trim() === '' ? '' : `<p>${renderInline(line)}</p>`);
  }
  if (inCode) out.push('</pre>');
  closeList();
  return out.join('\n');
}
