/** The six entry categories, in the native side's order. */
export const categoryList = Object.freeze(['灵感', '代码', '文章', '链接', '待办', '其他']);

/** Weekday names, index 0 = Sunday (as a reminder's weekday counts). */
export const weekdayNames = Object.freeze(['周日', '周一', '周二', '周三', '周四', '周五', '周六']);

/**
 * Where this program keeps its database and settings, and its default summary folder:
 * the native side writes the real folders into the served document's <meta> elements.
 * The fixed texts stand in only where the document has none (a development server).
 */
export const DATA_DIR_TEXT = '~/.local/share/com.korvane.desktop';
export const SUMMARY_DIR_TEXT = '文档/Korvane';
export const DATA_DIR_META = 'korvane-data-dir';
export const SUMMARY_DIR_META = 'korvane-summary-dir';

function folderFromDocument(name, fallback) {
  const value = globalThis.document?.querySelector(`meta[name="${name}"]`)?.getAttribute('content');
  return typeof value === 'string' && value !== '' ? value : fallback;
}

export const dataDirText = () => folderFromDocument(DATA_DIR_META, DATA_DIR_TEXT);
export const summaryDirText = () => folderFromDocument(SUMMARY_DIR_META, SUMMARY_DIR_TEXT);

/** The maker's web site (opened in the default browser) and the technology line. */
export const SITE_URL = 'https://korvane.com/';
export const SITE_HOST = 'korvane.com';
export const TECH_STACK = 'GTK / WebKitGTK · Preact · SQLite';
