/** The six entry categories, in the native side's order. */
export const categoryList = Object.freeze(['灵感', '代码', '文章', '链接', '待办', '其他']);

/** Weekday names, index 0 = Sunday (as a reminder's weekday counts). */
export const weekdayNames = Object.freeze(['周日', '周一', '周二', '周三', '周四', '周五', '周六']);

/** Where this program keeps its database and settings, and its default summary folder. */
export const DATA_DIR_TEXT = '~/.local/share/com.korvane.desktop';
export const SUMMARY_DIR_TEXT = '文档/Korvane';

/** The maker's web site (opened in the default browser) and the technology line. */
export const SITE_URL = 'https://korvane.com/';
export const SITE_HOST = 'korvane.com';
export const TECH_STACK = 'GTK / WebKitGTK · Preact · SQLite';
