/*
 * Tests lookup, decompression and request routing over a table of Brotli-compressed embedded
 * files. The local Table compresses chosen files with brotli() and exposes EmbeddedFile entries
 * that point into its own buffers, so it must outlive any span taken from files(). read_file is
 * expected to return the original bytes, or nullopt for a missing or damaged stream. serve_request
 * maps a request path to a key, falls back to /index.html, and types the answer by what was asked
 * for. Separate tests pin percent_decode_lossy's UTF-8 replacement and mime_for_path's extension
 * rules.
 */
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "shell/logic/embedded_files.hpp"

namespace korvane::shell {
namespace {

std::string brotli(const std::string& text) {
    // Sizes the buffer to the encoder's worst case plus slack, because BrotliEncoderCompress fails
    // when its output does not fit.
    std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
    // Passed in as the buffer's capacity; on return it holds the number of bytes actually written.
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                      text.size(), reinterpret_cast<const uint8_t*>(text.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    // Trims the buffer to the written length, leaving just the compressed stream.
    out.resize(size);
    return out;
}

// A table like the generated one, over files the test chooses.
class Table {
public:
    // All files are compressed before any pointer is taken, so later push_back calls cannot move
    // strings that entries already point into.
    explicit Table(std::vector<std::pair<std::string, std::string>> files) : files_(std::move(files)) {
        compressed_.reserve(files_.size());
        for (const auto& [key, text] : files_) compressed_.push_back(brotli(text));
        for (std::size_t i = 0; i < files_.size(); ++i) {
            // Each entry holds the key, the MIME type derived from the key, a pointer into the
            // matching compressed buffer, its size, and the uncompressed length.
            entries_.push_back({files_[i].first, mime_for_path(files_[i].first),
                                reinterpret_cast<const unsigned char*>(compressed_[i].data()),
                                compressed_[i].size(), files_[i].second.size()});
        }
    }
    // The span views entries_, so it is only valid while this Table lives.
    std::span<const EmbeddedFile> files() const { return entries_; }
    // Damages the stored stream of one file.
    void corrupt(std::size_t index) {
        // Flips bits in the middle byte and then drops the last byte, so decoding is expected to
        // fail.
        compressed_[index][compressed_[index].size() / 2] ^= 0x5a;
        compressed_[index].resize(compressed_[index].size() - 1);
        // Keeps compressed_size equal to the shortened buffer's length.
        entries_[index].compressed_size = compressed_[index].size();
    }

private:
    std::vector<std::pair<std::string, std::string>> files_;
    std::vector<std::string> compressed_;
    std::vector<EmbeddedFile> entries_;
};

const std::string document = "<!DOCTYPE html><title>栖语匣</title>";
const std::string script = "console.log('栖');\n" + std::string(5000, 'x');
const std::string style = "body{margin:0}";

// Index 0 is /index.html, the fallback document, and index 1 is the script; the damage tests rely
// on these positions.
Table page() {
    return Table({{"/index.html", document},
                  {"/assets/index-abc.js", script},
                  {"/assets/index-abc.css", style},
                  {"/about.html", "<p>about</p>"},
                  {"/docs/index.html", "<p>docs</p>"}});
}

TEST(EmbeddedFiles, DecompressesToTheOriginalBytes) {
    const Table table = page();
    EXPECT_EQ(read_file(table.files(), "/assets/index-abc.js"), script);
    EXPECT_EQ(read_file(table.files(), "/index.html"), document);
    // A key that is not in the table gives nullopt, not an empty string.
    EXPECT_EQ(read_file(table.files(), "/assets/missing.js"), std::nullopt);
}

TEST(EmbeddedFiles, RequestResolution) {
    const Table table = page();
    // Per the cases: an empty path or / gives the document; a path without an extension tries
    // path.html and then path/index.html; escapes are decoded; a trailing slash is ignored;
    // anything unmatched, including ../ paths, gets /index.html.
    const struct {
        const char* path;
        const char* key;
        const char* mime;
    } cases[] = {
        {"", "/index.html", "text/html"},
        {"/", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/index", "/index.html", "text/html"},
        {"/foo", "/index.html", "text/html"},
        {"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
        {"/assets/index-abc.css", "/assets/index-abc.css", "text/css"},
        {"/assets/%69ndex-abc.js", "/assets/index-abc.js", "text/javascript"},
        {"/assets/index-abc.js/", "/assets/index-abc.js", "text/javascript"},
        {"/about", "/about.html", "text/html"},
        {"/docs", "/docs/index.html", "text/html"},
        {"/docs/", "/docs/index.html", "text/html"},
        {"/nope.xyz", "/index.html", "text/html"},
        // A missing script is answered with the document, typed by what was asked for.
        {"/assets/missing.js", "/index.html", "text/javascript"},
        {"/../../etc/passwd", "/index.html", "text/html"},
    };
    for (const auto& c : cases) {
        const auto served = serve_request(table.files(), c.path);
        ASSERT_TRUE(served.has_value()) << c.path;
        EXPECT_EQ(served->key, c.key) << c.path;
        EXPECT_EQ(served->mime, c.mime) << c.path;
        // The body must equal read_file of the expected key, so serving decompresses the same
        // entry that it names.
        EXPECT_EQ(served->body, read_file(table.files(), c.key)) << c.path;
    }
}

TEST(EmbeddedFiles, DamagedFileFallsThroughToTheDocument) {
    Table table = page();
    // The script's key stays in the table, but reading it now fails, so serving it falls back to
    // the document.
    table.corrupt(1);
    EXPECT_EQ(read_file(table.files(), "/assets/index-abc.js"), std::nullopt);
    const auto served = serve_request(table.files(), "/assets/index-abc.js");
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->key, "/index.html");
}

TEST(EmbeddedFiles, NothingWhenTheDocumentItselfIsMissing) {
    Table damaged = page();
    // With the document itself damaged there is nothing to fall back to, so an unmatched path gets
    // nothing.
    damaged.corrupt(0);
    EXPECT_EQ(serve_request(damaged.files(), "/nothing"), std::nullopt);
    const Table without_document({{"/assets/a.js", script}});
    EXPECT_EQ(serve_request(without_document.files(), "/"), std::nullopt);
    // An exact match is still served when there is no document.
    EXPECT_TRUE(serve_request(without_document.files(), "/assets/a.js").has_value());
}

TEST(EmbeddedFiles, PercentDecodingReplacesBrokenUtf8) {
    EXPECT_EQ(percent_decode_lossy("/%E6%A0%96"), "/栖");
    // 0xFF can never appear in UTF-8, so it becomes a single U+FFFD.
    EXPECT_EQ(percent_decode_lossy("/%FF"), "/\xEF\xBF\xBD");
    // A truncated two-byte prefix of a three-byte sequence gives one replacement for each byte:
    // two in all.
    EXPECT_EQ(percent_decode_lossy("/%E6%A0"), "/\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(percent_decode_lossy("/%C0%AF"), "/\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong "/"
    // Escapes with non-hex digits, or too few digits, are kept as written.
    EXPECT_EQ(percent_decode_lossy("/%zz%4"), "/%zz%4");
    // An encoded slash decodes to a real slash.
    EXPECT_EQ(percent_decode_lossy("/a%2Fb"), "/a/b");
}

TEST(EmbeddedFiles, MediaTypeComesFromTheLastDotSeparatedPart) {
    EXPECT_EQ(mime_for_path("index.html"), "text/html");
    EXPECT_EQ(mime_for_path("assets/a.js"), "text/javascript");
    EXPECT_EQ(mime_for_path("assets/a.css"), "text/css");
    EXPECT_EQ(mime_for_path("assets/a.min.css"), "text/css");
    // Only the last path component counts; here the dot sits in a folder name, so the default
    // text/html applies.
    EXPECT_EQ(mime_for_path("a.js/b"), "text/html");
    EXPECT_EQ(mime_for_path("noextension"), "text/html");
    // Extensions match case-sensitively, and unknown or upper-case ones fall back to text/html.
    EXPECT_EQ(mime_for_path("a.JS"), "text/html");
    EXPECT_EQ(mime_for_path("a.exe"), "text/html");
}

}  // namespace
}  // namespace korvane::shell
