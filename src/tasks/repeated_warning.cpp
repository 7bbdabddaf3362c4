#include "tasks/repeated_warning.hpp"

#include "tasks/tasks_log.hpp"

namespace korvane {

void RepeatedWarning::failed(std::string text) {
    ++failures_;
    if (last_text_ == text) return;
    tasks_log()->warn("{}", text);
    last_text_ = std::move(text);
}

void RepeatedWarning::succeeded() {
    if (failures_ == 0) return;
    tasks_log()->info("{} resumed after {} {}", what_, failures_, failures_ == 1 ? "failure" : "failures");
    failures_ = 0;
    last_text_.reset();
}

}  // namespace korvane
