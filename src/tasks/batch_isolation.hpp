#pragma once
// Keeps one entry that the chat service always refuses (a text too long for the model) from
// blocking the idle clean-up for ever. The loop takes the oldest pending entries, so a batch that
// always fails would be sent again on every pass. After such a failure its entries are sent again in
// halves, then quarters, down to one entry at a time; an entry refused alone three times is passed
// over until the program restarts, and every other entry gets cleaned.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "records/records.hpp"

namespace korvane {

class BatchIsolation {
public:
    static constexpr int kRefusalsAlone = 3;

    // Entries no longer offered to the service in this run of the program.
    const std::set<std::int64_t>& passed_over() const { return passed_over_; }

    // The batch to send from this pass's pending entries (oldest first): the first group still
    // waiting to be tried again, as far as its entries are still pending, else all of them.
    std::vector<PendingEntry> choose(std::vector<PendingEntry> pending);

    // The service answered the batch last chosen.
    void answered();
    // The service refused the batch last chosen for what it holds: it is split, or, when it was one
    // entry, that entry counts one refusal more. Gives the entry's id when that made it passed over.
    std::optional<std::int64_t> refused(const std::vector<PendingEntry>& batch);

private:
    using Group = std::vector<std::int64_t>;

    std::deque<Group> retry_groups_;  // front first
    bool chose_retry_group_ = false;
    std::unordered_map<std::int64_t, int> refusals_alone_;
    std::set<std::int64_t> passed_over_;
};

}  // namespace korvane
