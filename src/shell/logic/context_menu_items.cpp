#include "shell/logic/context_menu_items.hpp"

#include <optional>
#include <utility>

namespace korvane::shell {

namespace {

// An allow-list: an item WebKit starts to offer in a later version stays out until named here.
bool edits_or_copies(MenuAction action) {
    switch (action) {
        case MenuAction::Cut:
        case MenuAction::Copy:
        case MenuAction::Paste:
        case MenuAction::PasteAsPlainText:
        case MenuAction::Delete:
        case MenuAction::SelectAll:
        case MenuAction::SpellingGuess:
        case MenuAction::NoGuessesFound:
        case MenuAction::IgnoreSpelling:
        case MenuAction::LearnSpelling:
        case MenuAction::IgnoreGrammar:
        case MenuAction::InputMethods:
        case MenuAction::Unicode:
        case MenuAction::InsertEmoji:
        case MenuAction::FontMenu:
        case MenuAction::Bold:
        case MenuAction::Italic:
        case MenuAction::Underline:
        case MenuAction::Outline:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::vector<std::size_t> kept_menu_items(std::span<const MenuItem> offered) {
    std::vector<std::size_t> kept;
    // A separator waits for a kept item after it, so that none leads, trails or doubles.
    std::optional<std::size_t> waiting_separator;
    for (std::size_t i = 0; i < offered.size(); ++i) {
        if (offered[i].separator) {
            if (!kept.empty() && !waiting_separator) waiting_separator = i;
            continue;
        }
        if (!edits_or_copies(offered[i].action)) continue;
        if (waiting_separator) kept.push_back(*std::exchange(waiting_separator, std::nullopt));
        kept.push_back(i);
    }
    return kept;
}

}  // namespace korvane::shell
