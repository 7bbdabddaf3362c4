#pragma once
// Opening a web address in the user's default browser.

#include <string>

#include "util/result.hpp"

namespace korvane {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Only http:// and https:// addresses are opened; anything else is an error text.
    virtual Status open(const std::string& url) = 0;
};

}  // namespace korvane
