#pragma once
// The two batch requests to the chat service: tidying up captured texts (clean text, title,
// category, tags) and one-line summaries of a period's entries. Pure apart from the chat call:
// no database, no settings, no log.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "openai/ai_client.hpp"
#include "records/records.hpp"
#include "util/result.hpp"

namespace korvane::openai {

// One-line summaries by entry id.
using EntryBriefs = std::unordered_map<std::int64_t, std::string>;

// Entries per one-line-summary request.
inline constexpr std::size_t kBriefChunkSize = 25;

// [{"id":<id>,"text":<raw text cut to 3000 characters>},...], compact.
std::string build_clean_items_json(std::span<const PendingEntry> batch);

// [{"id":<id>,"text":"[<category>] <title>：<content>"},...], compact. The category is "其他" when
// absent; the title is the raw text cut to 30 characters when absent or empty; the content is the
// clean text, or the raw text when that is absent or empty, cut to 500 characters.
std::string build_brief_items_json(std::span<const Entry> entries);

// The string elements of a JSON array, trimmed, blank ones left out; anything else gives nothing.
std::vector<std::string> json_string_list(const nlohmann::json& array);

// One request for the whole batch. A result per reply item that names an id of the batch, in the
// reply's order; entries the reply leaves out get none. A reply of another shape gives no results.
Result<std::vector<CleanResult>> clean_entries(const AiClient& client, const std::vector<PendingEntry>& batch);

// One request per 25 entries, in turn. Any failed request fails the whole call.
Result<EntryBriefs> summarize_entries(const AiClient& client, const std::vector<Entry>& entries);

}  // namespace korvane::openai
