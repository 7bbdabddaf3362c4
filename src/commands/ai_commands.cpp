/*
 * Builds the two chat requests from the current settings. The search-terms request's JSON reply is
 * reduced to a short list of distinct terms, and the answer request's user text lists the hits the
 * page found. Both first copy the settings under their lock. Both refuse, before any client is
 * built, when AI answers are switched off or the API key is blank, with a message that names which
 * feature failed.
 */
#include "commands/ai_commands.hpp"

#include <algorithm>

#include "db/text_helpers.hpp"
#include "openai/ai_client.hpp"
#include "settings/settings.hpp"
#include "util/utf8.hpp"

namespace korvane::commands {

const std::string_view kSearchTermsPrompt =
    "你是搜索词提取助手。用户在个人剪贴板/笔记库中搜索，直接搜索没有命中。请从用户输入中提取 1-4 "
    "个更可能命中的搜索词（关键词或短语，可包含同义词、近义词、相关概念、中英文互译）。只返回 JSON 对象，形如 "
    "{\"terms\":[\"词1\",\"词2\"]}，不要输出其他内容。";

const std::string_view kAnswerPrompt =
    "你是「栖语匣」的问答助手。根据用户提供的资料回答用户的问题：1) 优先使用资料中的信息；2) "
    "在回答末尾用列表列出引用资料的标题和日期；3) 资料不足时明确说明；4) 使用中文。";

namespace {

// These cap the terms kept from one reply, the hits put into one answer request, and the
// characters of each hit's content.
constexpr std::size_t kMaxTerms = 4;
constexpr std::size_t kMaxHits = 10;
constexpr std::size_t kHitContentChars = 800;

enum class AiCommand { SearchTerms, Answer };

// The settings copy and the client, after the two guards every AI command has.
Result<openai::AiClient> client_for(const App& app, AppState& state, AiCommand command) {
    Settings settings;
    {
        auto held = state.settings.lock();
        if (!held) return fail(held.error());
        settings = **held;
    }
    if (!settings.ai_answer_enabled) return fail("AI 回答已在设置中关闭");
    // A key of only whitespace counts as missing.
    if (trim_unicode(settings.api_key).empty()) {
        return fail(command == AiCommand::SearchTerms ? "未配置 API Key，无法使用 AI 搜索"
                                                      : "未配置 API Key，无法使用 AI 回答");
    }
    return openai::build_ai_client(settings.base_url, settings.api_key, settings.model, app.sleeper);
}

}  // namespace

std::vector<std::string> collect_search_terms(const nlohmann::json& reply) {
    std::vector<std::string> terms;
    if (!reply.is_object()) return terms;
    const auto found = reply.find("terms");
    if (found == reply.end() || !found->is_array()) return terms;
    for (const nlohmann::json& element : *found) {
        if (!element.is_string()) continue;
        const std::string term(trim_unicode(element.get_ref<const std::string&>()));
        // Duplicates are compared after trimming, so " a " and "a" keep one entry. The first
        // occurrence wins and the reply's order is kept.
        if (term.empty() || std::find(terms.begin(), terms.end(), term) != terms.end()) continue;
        terms.push_back(term);
        // Reading stops once four terms are kept, even if later elements would qualify.
        if (terms.size() == kMaxTerms) break;
    }
    return terms;
}

std::string answer_user_text(std::string_view query, const std::vector<SearchHit>& hits) {
    std::string text = "问题：";
    text += query;
    text += "\n\n相关资料：\n";
    // Only the first kMaxHits hits are used; 12 hits give items numbered 1 to 10.
    const std::size_t count = std::min(hits.size(), kMaxHits);
    for (std::size_t i = 0; i < count; ++i) {
        const SearchHit& hit = hits[i];
        if (i > 0) text += "\n\n";
        text += std::to_string(i + 1) + ". [" + hit.title + "]（日期：" + hit.created_at + "，来源：" + hit.source +
                "）\n" + db::truncate_chars(hit.content, kHitContentChars);
    }
    return text;
}

Result<std::vector<std::string>> ai_search_terms(const App& app, AppState& state, std::string_view query) {
    auto client = client_for(app, state, AiCommand::SearchTerms);
    if (!client) return fail(client.error());
    auto reply = openai::chat_json(*client, kSearchTermsPrompt, query);
    if (!reply) return fail(reply.error());
    auto terms = collect_search_terms(*reply);
    // A reply that parses but yields no usable term is an error, not an empty list.
    if (terms.empty()) return fail("AI 未能提取出有效搜索词");
    return terms;
}

Result<std::string> ai_answer(const App& app, AppState& state, std::string_view query,
                              const std::vector<SearchHit>& hits) {
    auto client = client_for(app, state, AiCommand::Answer);
    if (!client) return fail(client.error());
    // The error of the chat call, if any, passes through unchanged.
    return openai::chat_completion(*client, kAnswerPrompt, answer_user_text(query, hits));
}

}  // namespace korvane::commands
