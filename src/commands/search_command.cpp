/*
 * Hands the query to the search store, using kDefaultSearchLimit (50) when the page gives no
 * limit. The state form locks a read connection and forwards to the connection form.
 */
#include "commands/search_command.hpp"

#include "db/search_store.hpp"
#include "db/with_db.hpp"

namespace korvane::commands {

Result<std::vector<SearchHit>> search(db::Connection& connection, std::string_view query,
                                      std::optional<std::uint64_t> limit) {
    return db::search_documents(connection, query, limit.value_or(kDefaultSearchLimit));
}

Result<std::vector<SearchHit>> search(AppState& state, std::string_view query, std::optional<std::uint64_t> limit) {
    auto held = state.reads->lock();
    if (!held) return fail(held.error());
    return search(**held, query, limit);
}

}  // namespace korvane::commands
