#include "tasks/batch_isolation.hpp"

#include <algorithm>

namespace korvane {

std::vector<PendingEntry> BatchIsolation::choose(std::vector<PendingEntry> pending) {
    chose_retry_group_ = false;
    while (!retry_groups_.empty()) {
        Group& group = retry_groups_.front();
        std::vector<PendingEntry> batch;
        for (PendingEntry& entry : pending) {
            if (std::find(group.begin(), group.end(), entry.id) != group.end()) batch.push_back(std::move(entry));
        }
        if (batch.empty()) {
            // Cleaned meanwhile (by a summary), edited or deleted: nothing left to try.
            retry_groups_.pop_front();
            continue;
        }
        group.clear();
        for (const PendingEntry& entry : batch) group.push_back(entry.id);
        chose_retry_group_ = true;
        return batch;
    }
    return pending;
}

void BatchIsolation::answered() {
    if (chose_retry_group_) retry_groups_.pop_front();
    chose_retry_group_ = false;
}

std::optional<std::int64_t> BatchIsolation::refused(const std::vector<PendingEntry>& batch) {
    if (chose_retry_group_) retry_groups_.pop_front();
    chose_retry_group_ = false;
    if (batch.empty()) return std::nullopt;

    if (batch.size() > 1) {
        const std::size_t half = batch.size() / 2;
        Group first;
        Group second;
        for (std::size_t i = 0; i < batch.size(); ++i) (i < half ? first : second).push_back(batch[i].id);
        retry_groups_.push_front(std::move(second));
        retry_groups_.push_front(std::move(first));
        return std::nullopt;
    }

    const std::int64_t id = batch.front().id;
    if (++refusals_alone_[id] < kRefusalsAlone) {
        retry_groups_.push_front(Group{id});
        return std::nullopt;
    }
    refusals_alone_.erase(id);
    passed_over_.insert(id);
    return id;
}

}  // namespace korvane
