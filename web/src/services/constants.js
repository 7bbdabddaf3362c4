/** The six entry categories, in the native side's order. */
export const categoryList = Object.freeze(['灵感', '代码', '文章', '链接', '待办', '其他']);

/** Weekday names, index 0 = Sunday (as a reminder's weekday counts). */
export const weekdayNames = Object.freeze(['周日', '周一', '周二', '周三', '周四', '周五', '周六']);
