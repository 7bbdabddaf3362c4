#include "tasks/summary_file.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <system_error>

#include "util/atomic_file.hpp"
#include "util/os_error.hpp"
#include "util/utf8.hpp"

namespace korvane {

namespace {

// A name no other writer uses at the same time: two jobs for the same key may run at once, and each
// must rename its own whole file.
std::filesystem::path temporary_sibling(const std::filesystem::path& folder, std::string_view key) {
    static std::atomic<std::uint64_t> counter{0};
    std::string name = ".";
    name += key;
    name += ".md.";
    name += std::to_string(::getpid());
    name += '.';
    name += std::to_string(counter.fetch_add(1));
    name += ".tmp";
    return folder / name;
}

// The length of the valid UTF-8 sequence at `pos`, or 0 when the bytes there are not one.
std::size_t valid_sequence_length(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (pos + length > text.size()) return 0;
    return is_valid_utf8(text.substr(pos, length)) ? length : 0;
}

}  // namespace

std::string path_text(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    if (is_valid_utf8(bytes)) return bytes;
    std::string out;
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (const std::size_t length = valid_sequence_length(bytes, pos)) {
            out.append(bytes, pos, length);
            pos += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++pos;
        }
    }
    return out;
}

Result<std::filesystem::path> write_summary_file(const std::filesystem::path& folder, std::string_view key,
                                                 std::string_view content) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(os_error_text(ec));
    std::filesystem::path target = folder / (std::string(key) + ".md");
    const std::filesystem::path temporary = temporary_sibling(folder, key);
    if (auto written = replace_file_atomically(target, temporary, content); !written) return fail(written.error());
    return target;
}

}  // namespace korvane
