/*
 * Counts how often the view has handled each recent key event, remembering only the last 32
 * distinct events.
 */
#include "shell/logic/key_sightings.hpp"

#include <algorithm>

namespace korvane::shell {

// A repeat sighting only raises the count; a new event is appended and the oldest dropped beyond
// the limit.
void KeySightings::seen_by_view(const KeyEventId& key) {
    const auto found = std::find_if(recent_.begin(), recent_.end(), [&](const Sighting& s) { return s.key == key; });
    if (found != recent_.end()) {
        ++found->times;
        return;
    }
    recent_.push_back({key, 1});
    if (recent_.size() > remembered) recent_.pop_front();
}

bool KeySightings::passed_without_the_page(const KeyEventId& key) const {
    const auto found = std::find_if(recent_.begin(), recent_.end(), [&](const Sighting& s) { return s.key == key; });
    // An event no longer remembered gives false.
    return found != recent_.end() && found->times == 1;
}

}  // namespace korvane::shell
