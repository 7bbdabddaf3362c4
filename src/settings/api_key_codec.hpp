#pragma once
// How the API key is kept in settings.json: never as plain text. `protect` turns a key into the text
// stored in the file; `reveal` turns a stored text back into the key: a protected value that is not
// ours (another account's file) gives "", any other value is taken as a plain key (a hand-edited
// file). A protected value whose keys could not be read now is neither: it is reported unavailable,
// so that the stored text is kept rather than replaced by "".

#include <string>
#include <string_view>

#include "util/result.hpp"

namespace korvane {

struct RevealedKey {
    std::string key;  // "" when the value could not be revealed
    // Why the value could not be revealed although it may be ours (the source of the keys that
    // could open it did not answer); "" when it was revealed or is certainly not ours.
    std::string unavailable;
};

class ApiKeyCodec {
public:
    virtual ~ApiKeyCodec() = default;
    virtual Result<std::string> protect(std::string_view key) = 0;
    virtual RevealedKey reveal(std::string_view stored) = 0;
};

}  // namespace korvane
