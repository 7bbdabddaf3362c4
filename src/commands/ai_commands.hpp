#pragma once
// The two commands that ask the chat service: search terms for a query that found nothing, and an
// answer to a query over the hits the page found. Both run on task threads and never touch the
// database; no error text carries the API key.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/app.hpp"
#include "records/records.hpp"
#include "util/result.hpp"

namespace korvane::commands {

extern const std::string_view kSearchTermsPrompt;
extern const std::string_view kAnswerPrompt;

// At most four distinct trimmed, non-empty texts of {"terms":[...]}; anything else gives none.
std::vector<std::string> collect_search_terms(const nlohmann::json& reply);

// "问题：{query}\n\n相关资料：\n{items}" over the first ten hits, each content cut to 800 characters.
std::string answer_user_text(std::string_view query, const std::vector<SearchHit>& hits);

Result<std::vector<std::string>> ai_search_terms(const App& app, AppState& state, std::string_view query);
Result<std::string> ai_answer(const App& app, AppState& state, std::string_view query,
                              const std::vector<SearchHit>& hits);

}  // namespace korvane::commands
