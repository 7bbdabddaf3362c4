/*
 * Gathers the folders the page shows and writes them into the page document as meta elements.
 * page_folders asks the data-folder and settings code for the paths. with_page_folders escapes
 * each value and inserts both elements.
 */
#include "shell/logic/page_folders.hpp"

#include "lib/data_folder.hpp"
#include "settings/settings.hpp"
#include "shell/logic/embedded_files.hpp"

namespace korvane::shell {

namespace {

// The value is made valid UTF-8 first, then the five HTML-special characters are escaped, so a
// quote in a path stays inside the content attribute: a"b becomes a&quot;b.
std::string attribute_text(std::string_view raw) {
    const std::string text = utf8_lossy(raw);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string meta(std::string_view name, std::string_view value) {
    return "<meta name=\"" + std::string(name) + "\" content=\"" + attribute_text(value) + "\" />";
}

}  // namespace

PageFolders page_folders(const KnownFolders& folders) {
    PageFolders out;
    if (const auto data = app_data_folder(folders)) out.data_dir = data->string();
    // The summary jobs write below "<folder>/daily" and "<folder>/weekly" when no folder is set.
    out.summary_dir = daily_summary_dir(default_settings(), folders).parent_path().string();
    return out;
}

std::string with_page_folders(std::string document, const PageFolders& folders) {
    // Uses the first "</head>" found; both elements go just before it, the data folder first.
    const std::size_t head_end = document.find("</head>");
    if (head_end == std::string::npos) return document;
    document.insert(head_end, meta(kDataDirMeta, folders.data_dir) + meta(kSummaryDirMeta, folders.summary_dir));
    return document;
}

}  // namespace korvane::shell
