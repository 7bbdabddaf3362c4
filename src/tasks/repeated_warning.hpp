#pragma once
// A loop that fails the same way on every pass would fill the log with one line per pass (twice a
// second for the clipboard). Each of a loop's warnings goes through one of these: a text is logged
// once and then only counted while it repeats; a new text is logged again, and the first success
// after failures says "<what> resumed after N failures" once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

class RepeatedWarning {
public:
    // `what` names the work in the line that reports its recovery, e.g. "clipboard capture".
    explicit RepeatedWarning(std::string what) : what_(std::move(what)) {}

    // The work failed with the whole warning `text`: logged at warning level unless it is the text
    // logged last.
    void failed(std::string text);
    // The work succeeded: after failures, one info line with how many there were, then a clean slate.
    void succeeded();

    // Failures since the last success.
    std::uint64_t failures() const { return failures_; }

private:
    std::string what_;
    std::optional<std::string> last_text_;
    std::uint64_t failures_ = 0;
};

}  // namespace korvane
