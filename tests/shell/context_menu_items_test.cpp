/*
 * Checks kept_menu_items against a table of menus WebKit might offer, each case listing the
 * indices of the items the filter should keep. Menus are built from item() and the sep constant,
 * and every case compares the returned indices with the expected ones, naming the case on failure.
 * The cases expect editing, spelling, formatting and plain copy actions to stay, and navigation,
 * link, image, media, inspector, custom and unknown actions to go. Separators are expected to stay
 * only between kept items: leading and trailing ones are dropped, and a run collapses to its
 * first.
 */
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "shell/logic/context_menu_items.hpp"

namespace korvane::shell {
namespace {

using A = MenuAction;

// A menu as WebKit offers it: an action for each item, `sep` for a separator.
constexpr MenuItem sep{A::NoAction, true};

// Turns the braced list into a vector so a case can write its menu inline; an empty list gives an
// empty menu.
std::vector<MenuItem> menu(std::initializer_list<MenuItem> items) { return items; }
// Builds a non-separator item; the second MenuItem field is the separator flag, which sep sets to
// true.
MenuItem item(A action) { return {action, false}; }

TEST(ContextMenuItems, OnlyEditingAndCopyingItemsStay) {
    const struct {
        const char* where;
        std::vector<MenuItem> offered;
        // Ascending indices into offered of the items expected back; an empty list means the whole
        // menu is dropped.
        std::vector<std::size_t> kept;
    } cases[] = {
        {"the page's background", menu({item(A::GoBack), item(A::GoForward), item(A::Stop), item(A::Reload)}), {}},
        {"an empty text field",
         menu({item(A::Cut), item(A::Copy), item(A::Paste), item(A::Delete), sep, item(A::SelectAll), sep,
               item(A::InsertEmoji)}),
         {0, 1, 2, 3, 4, 5, 6, 7}},
        {"a misspelled word",
         menu({item(A::SpellingGuess), item(A::SpellingGuess), sep, item(A::IgnoreSpelling), item(A::LearnSpelling),
               sep, item(A::Cut), item(A::Copy), item(A::PasteAsPlainText), sep, item(A::InputMethods),
               item(A::Unicode)}),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"a word without guesses", menu({item(A::NoGuessesFound), sep, item(A::IgnoreGrammar)}), {0, 1, 2}},
        {"selected text in a link",
         menu({item(A::OpenLink), item(A::OpenLinkInNewWindow), item(A::DownloadLinkToDisk),
               item(A::CopyLinkToClipboard), sep, item(A::Copy)}),
         {5}},
        {"an image",
         menu({item(A::OpenImageInNewWindow), item(A::DownloadImageToDisk), item(A::CopyImageToClipboard),
               item(A::CopyImageUrlToClipboard), sep, item(A::InspectElement)}),
         {}},
        {"a video",
         menu({item(A::ToggleMediaControls), item(A::ToggleMediaLoop), item(A::EnterVideoFullscreen), sep,
               item(A::MediaPlay), item(A::MediaPause), item(A::MediaMute), sep, item(A::OpenVideoInNewWindow),
               item(A::CopyVideoLinkToClipboard), item(A::DownloadVideoToDisk), item(A::OpenAudioInNewWindow),
               item(A::CopyAudioLinkToClipboard), item(A::DownloadAudioToDisk)}),
         {}},
        {"a frame", menu({item(A::OpenFrameInNewWindow), item(A::Reload)}), {}},
        {"rich text", menu({item(A::FontMenu), item(A::Bold), item(A::Italic), item(A::Underline), item(A::Outline)}),
         {0, 1, 2, 3, 4}},
        {"a text field with developer tools", menu({item(A::Cut), item(A::Copy), item(A::Paste), sep,
                                                    item(A::InspectElement)}),
         {0, 1, 2}},
        {"custom items and an item without an action",
         menu({item(A::Custom), sep, item(A::Paste), sep, item(A::Custom), item(A::NoAction)}), {2}},
        {"actions of a later WebKit", menu({item(MenuAction(46)), item(A::Paste), item(MenuAction(9999))}), {1}},
        {"separators around dropped items",
         menu({sep, item(A::Copy), sep, item(A::Reload), sep, sep, item(A::Paste), sep}), {1, 2, 6}},
        {"separators only", menu({sep, sep}), {}},
        {"nothing", {}, {}},
    };
    // Casts such as MenuAction(46) and MenuAction(9999) have no named action, and the cases expect
    // them to be dropped like any other action the filter does not keep.
    for (const auto& c : cases) {
        // kept_menu_items returns positions in the offered menu, so its result compares directly
        // with kept.
        EXPECT_EQ(kept_menu_items(c.offered), c.kept) << c.where;
    }
}

}  // namespace
}  // namespace korvane::shell
