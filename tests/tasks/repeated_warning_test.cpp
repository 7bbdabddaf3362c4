/*
 * Tests RepeatedWarning: failed logs a warning only when its text differs from the previous
 * failure's, but counts every failure. succeeded logs one info line giving the count, only after
 * failures, and ends the run.
 */
#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "tasks/repeated_warning.hpp"

namespace korvane::testing {
namespace {

TEST(RepeatedWarning, ATextIsLoggedOnceWhileItRepeatsAgainWhenItChangesAndTheRecoveryOnce) {
    LogCapture log;
    RepeatedWarning warning("clipboard capture");
    warning.succeeded();  // nothing had failed: nothing to say
    for (const char* text : {"剪贴板入库失败: a", "剪贴板入库失败: a", "剪贴板入库失败: b", "剪贴板入库失败: b",
                             "剪贴板入库失败: a"}) {
        warning.failed(text);
    }
    // Five failures are counted though only three lines were logged.
    EXPECT_EQ(warning.failures(), 5u);
    warning.succeeded();
    warning.succeeded();
    warning.failed("剪贴板入库失败: a");  // a new run of failures starts afresh
    warning.succeeded();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "korvane_lib::tasks|warning|剪贴板入库失败: a",
                               "korvane_lib::tasks|warning|剪贴板入库失败: b",
                               "korvane_lib::tasks|warning|剪贴板入库失败: a",
                               "korvane_lib::tasks|info|clipboard capture resumed after 5 failures",
                               "korvane_lib::tasks|warning|剪贴板入库失败: a",
                               "korvane_lib::tasks|info|clipboard capture resumed after 1 failure"}));
}

TEST(RepeatedWarning, ATextWithBracesIsLoggedAsItIs) {
    LogCapture log;
    RepeatedWarning warning("idle clean-up");
    // Braces are logged verbatim, so the text is not treated as a format string.
    warning.failed("空闲预处理失败: {} {:x}");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"korvane_lib::tasks|warning|空闲预处理失败: {} {:x}"});
}

}  // namespace
}  // namespace korvane::testing
