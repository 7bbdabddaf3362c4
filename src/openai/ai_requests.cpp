#include "openai/ai_requests.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "db/text_helpers.hpp"
#include "json/writer.hpp"
#include "openai/ai_prompts.hpp"
#include "util/utf8.hpp"

namespace korvane::openai {

namespace {

constexpr std::size_t kCleanTextChars = 3000;
constexpr std::size_t kBriefTitleChars = 30;
constexpr std::size_t kBriefContentChars = 500;
constexpr std::string_view kOtherCategory = "其他";

// The writer copies text bytes as they are; a text that is not UTF-8 would make a body the service
// cannot read, so such a list is never sent.
Status check_sendable(std::string_view items) {
    if (!is_valid_utf8(items)) return fail("the item list is not valid UTF-8");
    return success();
}

// A JSON integer within the signed 64-bit range; fractions, exponents and strings are not ids.
std::optional<std::int64_t> int64_member(const nlohmann::json& item, const char* name) {
    if (!item.is_object()) return std::nullopt;
    const auto member = item.find(name);
    if (member == item.end()) return std::nullopt;
    if (member->is_number_unsigned()) {
        const auto value = member->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (member->is_number_integer()) return member->get<std::int64_t>();
    return std::nullopt;
}

// The member as a trimmed text, or `fallback` when it is not a string.
std::string trimmed_string_member(const nlohmann::json& item, const char* name, std::string_view fallback) {
    const auto member = item.find(name);
    if (member == item.end() || !member->is_string()) return std::string(trim_unicode(fallback));
    return std::string(trim_unicode(member->get_ref<const std::string&>()));
}

// "+7", "-3", "007": an optional sign, ASCII digits and nothing else, within the signed 64-bit range.
std::optional<std::int64_t> parse_decimal_id(std::string_view name) {
    bool negative = false;
    if (!name.empty() && (name.front() == '+' || name.front() == '-')) {
        negative = name.front() == '-';
        name.remove_prefix(1);
    }
    if (name.empty()) return std::nullopt;
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // -(2^63) cannot be written as the negation of a positive int64.
    return magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
}

std::string brief_text(const Entry& entry) {
    const std::string_view category = entry.category ? std::string_view(*entry.category) : kOtherCategory;
    const std::string title = entry.title && !entry.title->empty()
                                  ? *entry.title
                                  : db::truncate_chars(entry.raw_content, kBriefTitleChars);
    const std::string_view content = entry.clean_content && !entry.clean_content->empty()
                                         ? std::string_view(*entry.clean_content)
                                         : std::string_view(entry.raw_content);
    return "[" + std::string(category) + "] " + title + "：" + db::truncate_chars(content, kBriefContentChars);
}

std::optional<CleanResult> clean_result_of(const nlohmann::json& item, std::span<const PendingEntry> batch) {
    const auto id = int64_member(item, "id");
    if (!id) return std::nullopt;
    // Only an entry of this batch may be changed by its reply: an id the service made up could
    // otherwise blank another entry and mark it processed.
    const auto entry = std::find_if(batch.begin(), batch.end(), [&](const PendingEntry& e) { return e.id == *id; });
    if (entry == batch.end()) return std::nullopt;

    CleanResult result;
    result.id = *id;
    result.clean = trimmed_string_member(item, "clean", "");
    result.title = trimmed_string_member(item, "title", "");
    result.category = trimmed_string_member(item, "category", kOtherCategory);
    if (result.category.empty()) result.category = kOtherCategory;
    const auto tags = item.find("tags");
    if (tags != item.end()) result.tags = json_string_list(*tags);
    if (result.clean.empty()) result.clean = entry->raw_content;
    return result;
}

// The item list both requests send, one {"id", "text"} object per item in the given order.
template <class Item, class TextOf>
std::string id_and_text_items_json(std::span<const Item> source, TextOf text_of) {
    json::Writer items;
    items.begin_array();
    for (const Item& item : source) {
        items.begin_object();
        items.key("id").integer(item.id);
        items.key("text").string(text_of(item));
        items.end_object();
    }
    items.end_array();
    return items.take();
}

}  // namespace

std::string build_clean_items_json(std::span<const PendingEntry> batch) {
    return id_and_text_items_json(batch, [](const PendingEntry& entry) {
        return db::truncate_chars(entry.raw_content, kCleanTextChars);
    });
}

std::string build_brief_items_json(std::span<const Entry> entries) {
    return id_and_text_items_json(entries, [](const Entry& entry) { return brief_text(entry); });
}

std::vector<std::string> json_string_list(const nlohmann::json& array) {
    std::vector<std::string> texts;
    if (!array.is_array()) return texts;
    for (const nlohmann::json& element : array) {
        if (!element.is_string()) continue;
        const std::string_view text = trim_unicode(element.get_ref<const std::string&>());
        if (!text.empty()) texts.emplace_back(text);
    }
    return texts;
}

Result<std::vector<CleanResult>> clean_entries(const AiClient& client, const std::vector<PendingEntry>& batch) {
    const std::string items = build_clean_items_json(batch);
    if (const Status sendable = check_sendable(items); !sendable) return fail(sendable.error());
    auto reply = chat_json(client, kCleanUpPrompt, items);
    if (!reply) return fail(reply.error());

    std::vector<CleanResult> results;
    if (!reply->is_object()) return results;
    const auto reply_items = reply->find("items");
    if (reply_items == reply->end() || !reply_items->is_array()) return results;
    for (const nlohmann::json& item : *reply_items) {
        if (auto result = clean_result_of(item, batch)) results.push_back(std::move(*result));
    }
    return results;
}

Result<EntryBriefs> summarize_entries(const AiClient& client, const std::vector<Entry>& entries) {
    EntryBriefs briefs;
    const std::span<const Entry> all(entries);
    for (std::size_t start = 0; start < all.size(); start += kBriefChunkSize) {
        const auto chunk = all.subspan(start, std::min(kBriefChunkSize, all.size() - start));
        const std::string items = build_brief_items_json(chunk);
        if (const Status sendable = check_sendable(items); !sendable) return fail(sendable.error());
        auto reply = chat_json(client, kBriefPrompt, items);
        if (!reply) return fail(reply.error());
        if (!reply->is_object()) continue;
        for (const auto& [name, value] : reply->items()) {
            if (!value.is_string()) continue;
            // The id counts whether or not an entry of this chunk has it; the text is kept as sent.
            if (const auto id = parse_decimal_id(name)) briefs[*id] = value.get<std::string>();
        }
    }
    return briefs;
}

}  // namespace korvane::openai
