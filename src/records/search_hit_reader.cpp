#include "records/search_hit_reader.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/messages.hpp"

namespace korvane {

namespace {

using Json = nlohmann::json;

// The nine fields in declaration order: this order decides which missing key is reported and what
// each position of the array form means.
enum class Field : std::size_t {
    doc_type, doc_id, title, content, category, tags, source, created_at, rank
};
constexpr std::size_t kFieldCount = 9;
constexpr std::array<std::string_view, kFieldCount> kKeys = {
    "docType", "docId", "title", "content", "category", "tags", "source", "createdAt", "rank"};

std::optional<Field> field_of_key(std::string_view key) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (kKeys[i] == key) return Field(i);
    }
    return std::nullopt;
}

std::string* text_field(SearchHit& hit, Field field) {
    switch (field) {
        case Field::doc_type: return &hit.doc_type;
        case Field::doc_id: return &hit.doc_id;
        case Field::title: return &hit.title;
        case Field::content: return &hit.content;
        case Field::category: return &hit.category;
        case Field::tags: return &hit.tags;
        case Field::source: return &hit.source;
        case Field::created_at: return &hit.created_at;
        case Field::rank: return nullptr;
    }
    return nullptr;
}

// Stores one value into its field, or gives the type error for it.
Status read_field(SearchHit& hit, Field field, const Json& value) {
    if (field == Field::rank) {
        // Any JSON number will do: the page may send 3 for 3.0, and large integers fit a double.
        if (!value.is_number()) return fail(json::invalid_type(json::found_of(value), "f64"));
        hit.rank = value.get<double>();
        return success();
    }
    if (!value.is_string()) return fail(json::invalid_type(json::found_of(value), "a string"));
    *text_field(hit, field) = value.get<std::string>();
    return success();
}

Result<SearchHit> read_object_form(const Json& object) {
    SearchHit hit;
    std::array<bool, kFieldCount> seen{};
    // The parsed object keeps its keys sorted by their bytes, so present keys are checked in that
    // order; only when all of them are sound is a missing key reported.
    for (const auto& [key, value] : object.items()) {
        const auto field = field_of_key(key);
        if (!field) continue;  // unknown keys are ignored, whatever they hold
        if (auto read = read_field(hit, *field, value); !read) return fail(read.error());
        seen[std::size_t(*field)] = true;
    }
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (!seen[i]) return fail(json::missing_field(kKeys[i]));
    }
    return hit;
}

Result<SearchHit> read_array_form(const Json& array) {
    SearchHit hit;
    const std::size_t count = array.size();
    // Values are read in order, so a bad value among the first nine is met before the count is
    // known to be wrong.
    for (std::size_t i = 0; i < count && i < kFieldCount; ++i) {
        if (auto read = read_field(hit, Field(i), array[i]); !read) return fail(read.error());
    }
    if (count < kFieldCount) {
        return fail(json::invalid_length(count, "struct SearchHit with 9 elements"));
    }
    if (count > kFieldCount) return fail(json::invalid_length(count, "fewer elements in array"));
    return hit;
}

}  // namespace

Result<SearchHit> read_search_hit(const nlohmann::json& element) {
    if (element.is_object()) return read_object_form(element);
    if (element.is_array()) return read_array_form(element);
    return fail(json::invalid_type(json::found_of(element), "struct SearchHit"));
}

Result<std::vector<SearchHit>> read_search_hits(const nlohmann::json& hits) {
    if (!hits.is_array()) return fail(json::invalid_type(json::found_of(hits), "a sequence"));
    std::vector<SearchHit> read;
    read.reserve(hits.size());
    for (const nlohmann::json& element : hits) {
        auto hit = read_search_hit(element);
        if (!hit) return fail(hit.error());
        read.push_back(std::move(hit).value());
    }
    return read;
}

}  // namespace korvane
