// Build-time tool: compresses every file below a folder with Brotli and writes a C++ source that
// holds them as constant data, as a table of EmbeddedFile returned by one function.
//
//   embed_files <output.cpp> <function name> <folder> [<file name suffix>]
//
// The output is rewritten only when its text changes, so an unchanged page rebuilds nothing.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>

#include "shell/logic/embedded_files.hpp"

namespace fs = std::filesystem;

namespace {

// One file to embed: its key is the path below the folder, with a leading slash and forward
// slashes, such as "/css/app.css", and bytes holds its whole content.
struct Input {
    std::string key;
    std::string bytes;
};

// Reads in binary so that no line endings change; an empty file gives an empty string and still
// counts as read.
bool read_bytes(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Sizes the buffer first, lets Brotli write into it, then trims it to the length Brotli reports
// back through size.
bool compress(const std::string& bytes, std::string& out) {
    std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    // Brotli reports zero when it cannot bound the output, so a guess with 1024 spare bytes is
    // used instead.
    if (size == 0) size = bytes.size() + 1024;
    out.assign(size, '\0');
    const bool ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                          bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                          &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return ok;
}

// Quotes text for the generated source, escaping each byte that is not printable ASCII. For
// example, a tab becomes \011 and a quote becomes \".
std::string cpp_string_literal(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\%03o", c);
            out += buffer;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: embed_files <output.cpp> <function name> <folder> [<file name suffix>]\n";
        return 2;
    }
    const fs::path output = argv[1];
    const std::string function = argv[2];
    const fs::path root = argv[3];
    // With no suffix, the empty string matches every file name.
    const std::string suffix = argc == 5 ? argv[4] : "";

    std::vector<Input> inputs;
    std::error_code ec;
    // Takes the error-code forms, so a listing error ends the loop and is reported below instead
    // of throwing.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const std::string name = it->path().filename().string();
        if (!name.ends_with(suffix)) continue;
        Input input{"/" + fs::relative(it->path(), root).generic_string(), {}};
        if (!read_bytes(it->path(), input.bytes)) {
            std::cerr << "embed_files: cannot read " << it->path() << "\n";
            return 1;
        }
        inputs.push_back(std::move(input));
    }
    if (ec) {
        std::cerr << "embed_files: cannot list " << root << ": " << ec.message() << "\n";
        return 1;
    }
    // Directory order is not fixed, so sorting by key makes the same inputs give the same text,
    // which the unchanged-output check relies on.
    std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.key < b.key; });

    std::ostringstream source;
    source << "// Generated at build time by embed_files from " << root.filename().string()
           << "/; not to be edited.\n"
           << "#include \"shell/logic/embedded_files.hpp\"\n\n"
           << "namespace korvane::shell {\n\nnamespace {\n\n";
    // The compressed bytes are kept because the table below needs each compressed size.
    std::vector<std::string> compressed(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!compress(inputs[i].bytes, compressed[i])) {
            std::cerr << "embed_files: cannot compress " << inputs[i].key << "\n";
            return 1;
        }
        source << "const unsigned char file_" << i << "[] = {";
        for (std::size_t b = 0; b < compressed[i].size(); ++b) {
            // Starts a new line every 20 bytes, keeping the generated lines short.
            if (b % 20 == 0) source << "\n   ";
            source << ' ' << unsigned(static_cast<unsigned char>(compressed[i][b])) << ',';
        }
        source << "\n};\n\n";
    }
    source << "}  // namespace\n\n"
           << "std::span<const EmbeddedFile> " << function << "() {\n";
    // A C++ array cannot have zero elements, so an empty folder returns an empty span instead.
    if (inputs.empty()) {
        source << "    return {};\n";
    } else {
        source << "    static const EmbeddedFile files[] = {\n";
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            // Each entry holds the key, the MIME type chosen from the key, the data array, the
            // compressed size and the original size.
            source << "        {" << cpp_string_literal(inputs[i].key) << ", "
                   << cpp_string_literal(std::string(korvane::shell::mime_for_path(inputs[i].key)))
                   << ", file_" << i << ", " << compressed[i].size() << ", " << inputs[i].bytes.size()
                   << "},\n";
        }
        source << "    };\n    return files;\n";
    }
    source << "}\n\n}  // namespace korvane::shell\n";

    std::string existing;
    // Leaving an identical output untouched keeps its timestamp, so the build does not recompile
    // it.
    if (fs::exists(output) && read_bytes(output, existing) && existing == source.str()) return 0;
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << source.str();
    out.close();
    // Checking after close also catches errors from the final flush.
    if (!out) {
        std::cerr << "embed_files: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}
