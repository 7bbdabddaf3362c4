// Records exchanged with the native side (JSON keys in camelCase, in this order).

/**
 * @typedef {object} Settings
 * @property {string} apiKey
 * @property {string} baseUrl
 * @property {string} model
 * @property {string} summaryTime
 * @property {number} idleThresholdMin
 * @property {string} markdownDir
 * @property {string} promptTemplate
 * @property {string} hotkey
 * @property {boolean} autostart
 * @property {boolean} aiAnswerEnabled
 * @property {number} pollIntervalMs
 * @property {string} theme "dark" | "light" | "system"
 * @property {number} weeklySummaryDay 1 = Monday .. 7 = Sunday
 * @property {string} weeklySummaryTime
 * @property {string} weeklyPromptTemplate
 * @property {string} dedupScope
 */

/**
 * Physical pixels; one position for both modes.
 * @typedef {object} WindowState
 * @property {number|null} [compactWidth]
 * @property {number|null} [compactHeight]
 * @property {number|null} [fullWidth]
 * @property {number|null} [fullHeight]
 * @property {number|null} [x]
 * @property {number|null} [y]
 */

/**
 * @typedef {object} Entry
 * @property {number} id
 * @property {string} rawContent
 * @property {string|null} cleanContent
 * @property {string|null} title
 * @property {string|null} category
 * @property {string|null} tags JSON array text
 * @property {string} source "clipboard" | "manual"
 * @property {boolean} processed
 * @property {string} createdAt
 * @property {string|null} processedAt
 */

/**
 * Sent back to ai_answer unchanged: never add or drop keys.
 * @typedef {object} SearchHit
 * @property {string} docType "entry" | "summary"
 * @property {string} docId
 * @property {string} title
 * @property {string} content
 * @property {string} category
 * @property {string} tags
 * @property {string} source
 * @property {string} createdAt
 * @property {number} rank
 */

/**
 * @typedef {object} Summary
 * @property {string} date key: "YYYY-MM-DD" or "YYYY-Www"
 * @property {string} content
 * @property {string} markdownPath
 * @property {string} status
 * @property {string} createdAt
 */

/**
 * @typedef {object} Reminder
 * @property {number} id
 * @property {string} title
 * @property {string} note
 * @property {string} kind "once" | "daily" | "weekly"
 * @property {string} timeOfDay
 * @property {number|null} weekday 0 = Sunday .. 6
 * @property {string|null} fireDate
 * @property {string} nextFireAt
 * @property {boolean} enabled
 * @property {string|null} lastFiredAt
 * @property {string} createdAt
 */

/**
 * @typedef {object} ReminderInput
 * @property {string} title
 * @property {string} note
 * @property {string} kind
 * @property {string} timeOfDay
 * @property {number|null} weekday
 * @property {string|null} fireDate
 */

/** @typedef {{key: string, count: number}} CategoryCount */
/**
 * @typedef {object} TreeStats
 * @property {number} totalEntries
 * @property {CategoryCount[]} byCategory
 * @property {CategoryCount[]} bySource
 * @property {string[]} summaryDates
 */
/** @typedef {{entries: Entry[], total: number}} EntryPage */
/** @typedef {{heading: string, title: string, note: string}} AppAlert */

export {};
