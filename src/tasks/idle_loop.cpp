#include "tasks/idle_loop.hpp"

#include <atomic>
#include <limits>

#include "openai/ai_requests.hpp"
#include "openai/failure_kind.hpp"
#include "tasks/loop_driver.hpp"
#include "tasks/settings_snapshot.hpp"
#include "tasks/task_db.hpp"
#include "tasks/tasks_log.hpp"
#include "util/utf8.hpp"

namespace korvane {

namespace {

// Holds `idle_running` for one pass and releases it on every way out, a fault included.
class IdleRunningClaim {
public:
    // nullopt when another pass holds the flag.
    static std::optional<IdleRunningClaim> try_claim(std::atomic<bool>& flag) {
        if (flag.exchange(true)) return std::nullopt;
        return IdleRunningClaim(flag);
    }
    IdleRunningClaim(IdleRunningClaim&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
    IdleRunningClaim& operator=(IdleRunningClaim&&) = delete;
    ~IdleRunningClaim() {
        if (flag_) flag_->store(false);
    }

private:
    explicit IdleRunningClaim(std::atomic<bool>& flag) : flag_(&flag) {}
    std::atomic<bool>* flag_;
};

}  // namespace

std::uint64_t IdleLoop::idle_seconds(std::optional<std::uint64_t> idle_milliseconds) {
    return idle_milliseconds.value_or(0) / 1000;
}

std::optional<std::uint64_t> IdleLoop::threshold_seconds(std::uint64_t threshold_minutes) {
    if (threshold_minutes > std::numeric_limits<std::uint64_t>::max() / 60) return std::nullopt;
    return threshold_minutes * 60;
}

void IdleLoop::run_cycle(const std::stop_token& stop) {
    app_.sleeper.sleep_for(kWait);
    if (stop.stop_requested()) return;
    run_pass();
}

void IdleLoop::run_pass() {
    const Settings settings = snapshot_settings(app_);
    if (trim_unicode(settings.api_key).empty()) return;

    const std::uint64_t idle = idle_seconds(app_.idle_time.idle_milliseconds());
    const auto threshold = threshold_seconds(settings.idle_threshold_min);
    if (!threshold || idle < *threshold) return;

    auto claim = IdleRunningClaim::try_claim(require_state(app_).idle_running);
    if (!claim) return;

    auto pending = with_db_list_pending_entries(app_, isolation_.passed_over());
    if (!pending) {
        listing_warning_.failed("listing pending entries failed: " + pending.error());
        return;
    }
    listing_warning_.succeeded();
    if (pending->empty()) return;
    const std::vector<PendingEntry> batch = isolation_.choose(std::move(*pending));

    const auto client = openai::build_ai_client(settings.base_url, settings.api_key, settings.model, app_.sleeper);
    const auto results = openai::clean_entries(client, batch);
    if (!results) {
        request_warning_.failed("空闲预处理失败: " + results.error());
        // A service that is down or refuses the key says nothing about the entries: the same batch
        // goes again next time. One refused for what it holds is narrowed down instead.
        if (!openai::blames_request(results.error())) return;
        if (const auto dropped = isolation_.refused(batch)) {
            tasks_log()->warn("entry {} failed clean-up alone {} times: passed over until the program restarts",
                              *dropped, BatchIsolation::kRefusalsAlone);
        }
        return;
    }
    request_warning_.succeeded();
    isolation_.answered();
    std::size_t stored = 0;
    for (const CleanResult& result : *results) {
        if (with_db_apply_ai_result(app_, result)) ++stored;
    }
    tasks_log()->info("空闲预处理完成 {}/{} 条", stored, batch.size());
}

void idle_loop(App app, const std::stop_token& stop) {
    IdleLoop loop(std::move(app));
    drive_loop("idle_loop", stop, loop);
}

}  // namespace korvane
