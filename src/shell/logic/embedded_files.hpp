#pragma once
// Files compiled into the program, each stored Brotli-compressed. The tables are generated at build
// time by embed_files; nothing here reads the disk.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane::shell {

struct EmbeddedFile {
    // "/"-separated, with a leading "/" ("/assets/index-1a2b3c4d.js").
    std::string_view key;
    // From the file's own extension.
    std::string_view mime;
    const unsigned char* compressed;
    std::size_t compressed_size;
    std::size_t size;
};

// Decompresses anew on every call; a stream that does not decompress to the recorded size is
// treated as missing.
std::optional<std::string> decompress(const EmbeddedFile& file);

const EmbeddedFile* find_file(std::span<const EmbeddedFile> files, std::string_view key);

// The decompressed bytes of the file with exactly this key.
std::optional<std::string> read_file(std::span<const EmbeddedFile> files, std::string_view key);

// What the page's custom scheme answers for one request path.
struct ServedAsset {
    std::string key;   // the file that answered
    std::string mime;  // from the requested path, not from the file that answered
    std::string body;
};

// Resolves a request path ("/", "/index.html", "/assets/x.js", possibly percent-encoded): one
// trailing "/" removed, percent-decoded, then the first of path, path + ".html",
// path + "/index.html" and "index.html" that exists and decompresses. Nothing only when the page
// document itself is missing or damaged.
std::optional<ServedAsset> serve_request(std::span<const EmbeddedFile> files, std::string_view path);

// Percent-decodes; byte sequences that are not UTF-8 become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// "text/html" for ".html", "text/javascript" for ".js", "text/css" for ".css" (and a few other
// known extensions); a path whose last dot-separated part is not known gets "text/html".
std::string_view mime_for_path(std::string_view path);

}  // namespace korvane::shell
