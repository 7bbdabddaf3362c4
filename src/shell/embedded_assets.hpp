#pragma once
// The tables that the build generates from the page's output and from icons/.

#include <span>

#include "shell/logic/embedded_files.hpp"

namespace korvane::shell {

// index.html, one module script and one style sheet, keyed "/index.html", "/assets/…".
std::span<const EmbeddedFile> page_files();
// "/icon-256.png", "/128x128.png", "/32x32.png".
std::span<const EmbeddedFile> icon_files();

}  // namespace korvane::shell
