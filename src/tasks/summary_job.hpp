#pragma once
// The summary job: one day's or one ISO week's entries turned into one Markdown summary, written to
// a file and stored. The job raises its own alert and sends its own events to the page; its callers
// (the scheduler, the rerun command) add their log lines or their reply.

#include <string_view>

#include "lib/app.hpp"
#include "records/records.hpp"
#include "util/result.hpp"

namespace korvane {

// The daily summary of the local date `date` ("%Y-%m-%d"). Gives the stored summary as read back, or
// the error text. Throws TaskFault when the settings cannot be read.
Result<Summary> generate_daily_summary(const App& app, std::string_view date);

// The weekly summary of the ISO week `label` running from `monday` to `sunday` ("%Y-%m-%d").
Result<Summary> generate_weekly_summary(const App& app, std::string_view label, std::string_view monday,
                                        std::string_view sunday);

}  // namespace korvane
