#pragma once
// How the API key is kept in settings.json: never as plain text. `protect` turns a key into the text
// stored in the file; `reveal` turns a stored text back into the key: a protected value that cannot be
// decrypted gives "", any other value is taken as a plain key (a hand-edited file).

#include <string>
#include <string_view>

#include "util/result.hpp"

namespace korvane {

class ApiKeyCodec {
public:
    virtual ~ApiKeyCodec() = default;
    virtual Result<std::string> protect(std::string_view key) = 0;
    virtual std::string reveal(std::string_view stored) = 0;
};

}  // namespace korvane
