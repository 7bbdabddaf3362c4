#pragma once
// The folders the page names to the user (the data folder, the default summary folder). The native
// side knows them; the page document carries them as <meta> elements, so the page needs no command
// and no inline script to learn them.

#include <string>
#include <string_view>

#include "platform/known_folders.hpp"

namespace korvane::shell {

inline constexpr std::string_view kDataDirMeta = "korvane-data-dir";
inline constexpr std::string_view kSummaryDirMeta = "korvane-summary-dir";

struct PageFolders {
    std::string data_dir;     // empty when the desktop does not know the data folder
    std::string summary_dir;  // the default summary folder (its daily/ and weekly/ sit below)
};

// The folders as the program itself uses them.
PageFolders page_folders(const KnownFolders& folders);

// The document with one <meta name=… content=…> per folder added just before "</head>". The values
// are escaped for a quoted attribute, and bytes that are not UTF-8 become U+FFFD. A document without
// "</head>" comes back unchanged.
std::string with_page_folders(std::string document, const PageFolders& folders);

}  // namespace korvane::shell
