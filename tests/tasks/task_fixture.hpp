#pragma once
// A running application's state on a temporary database file, with every desktop service faked.

#include <cstdint>
#include <string_view>

#include "lib/app.hpp"
#include "support/app_fixture.hpp"
#include "util/local_time.hpp"

namespace korvane::testing {

class TaskFixture : public AppFixture {
protected:
    TaskFixture();

    App app();
    // The same handle without a managed state.
    App app_without_state();

    // Stores a text as the given source at the given local time, as a command would.
    std::int64_t add_entry(std::string_view text, LocalDateTime at_time, std::string_view source = "manual");
};

}  // namespace korvane::testing
