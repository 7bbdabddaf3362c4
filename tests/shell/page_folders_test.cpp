/*
 * Tests page_folders, which derives the data and summary folders from FixedFolders, and
 * with_page_folders, which inserts them as meta tags just before the document's closing head tag.
 * Attribute values are expected to be HTML-escaped with invalid UTF-8 replaced, and a document
 * without a head is expected back unchanged.
 */
#include <string>

#include <gtest/gtest.h>

#include "shell/logic/page_folders.hpp"

namespace korvane::shell {
namespace {

const std::string document =
    "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\" /><title>栖语匣</title></head><body></body></html>";

TEST(PageFolders, AreTheFoldersTheProgramUses) {
    FixedFolders folders;
    folders.data = "/home/u/.xdg data";
    folders.docs = "/home/u/文档";
    folders.home_dir = "/home/u";
    const PageFolders shown = page_folders(folders);
    // The data folder gets the application id appended, and the summary folder is Korvane under
    // Documents.
    EXPECT_EQ(shown.data_dir, "/home/u/.xdg data/com.korvane.desktop");
    EXPECT_EQ(shown.summary_dir, "/home/u/文档/Korvane");

    // Without a Documents folder the summaries go below the home folder, as the summary jobs do.
    folders.docs.reset();
    // Without a data folder the data path comes out empty.
    folders.data.reset();
    const PageFolders fallback = page_folders(folders);
    EXPECT_EQ(fallback.data_dir, "");
    // Without Documents, the summary folder falls back to Korvane under the home folder.
    EXPECT_EQ(fallback.summary_dir, "/home/u/Korvane");
}

TEST(PageFolders, GoIntoTheDocumentHeadEscaped) {
    struct Case {
        std::string folder;
        std::string attribute;
    };
    // Quotes, angle brackets, apostrophes and ampersands become entities; each invalid byte
    // becomes U+FFFD, and an empty folder gives an empty attribute.
    const Case cases[] = {
        {"/home/u/文档/Korvane", "/home/u/文档/Korvane"},
        {"/tmp/a\"><script>alert(1)</script>", "/tmp/a&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"/tmp/it's & more", "/tmp/it&#39;s &amp; more"},
        {std::string("/tmp/\xff\xfe"), "/tmp/\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // The summary folder stays fixed, so only the data attribute changes from case to case.
        const std::string out = with_page_folders(document, PageFolders{c.folder, "/d/Korvane"});
        const std::string expected_meta = "<meta name=\"korvane-data-dir\" content=\"" + c.attribute +
                                          "\" /><meta name=\"korvane-summary-dir\" content=\"/d/Korvane\" />";
        // Both tags land right before </head>, after the head's existing content.
        EXPECT_EQ(out, "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\" /><title>栖语匣</title>" +
                           expected_meta + "</head><body></body></html>");
    }
}

TEST(PageFolders, LeaveADocumentWithoutAHeadAlone) {
    const std::string fragment = "<p>no head here</p>";
    EXPECT_EQ(with_page_folders(fragment, PageFolders{"/a", "/b"}), fragment);
}

}  // namespace
}  // namespace korvane::shell
