/*
 * Filters each context menu WebKit is about to show for a view. trim_menu reads the offered items
 * and turns them into MenuItem values for kept_menu_items to decide on. It then removes the rest
 * from WebKit's menu and, when nothing remains, tells WebKit the signal was handled so no menu
 * appears. The same_numbers table and its static_assert let an action be converted by a plain
 * cast; item_names serves only the debug log.
 */
#include "shell/page_context_menu.hpp"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "shell/logic/context_menu_items.hpp"
#include "util/log.hpp"

namespace korvane::shell {

namespace {

// The decision works on WebKit's own numbers.
constexpr std::pair<WebKitContextMenuAction, MenuAction> same_numbers[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, MenuAction::NoAction},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, MenuAction::OpenLink},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, MenuAction::OpenLinkInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, MenuAction::DownloadLinkToDisk},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, MenuAction::CopyLinkToClipboard},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, MenuAction::OpenImageInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, MenuAction::DownloadImageToDisk},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, MenuAction::CopyImageToClipboard},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, MenuAction::CopyImageUrlToClipboard},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, MenuAction::OpenFrameInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, MenuAction::GoBack},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, MenuAction::GoForward},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, MenuAction::Stop},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, MenuAction::Reload},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, MenuAction::Copy},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, MenuAction::Cut},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, MenuAction::Paste},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, MenuAction::Delete},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, MenuAction::SelectAll},
    {WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, MenuAction::InputMethods},
    {WEBKIT_CONTEXT_MENU_ACTION_UNICODE, MenuAction::Unicode},
    {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, MenuAction::SpellingGuess},
    {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, MenuAction::NoGuessesFound},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, MenuAction::IgnoreSpelling},
    {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, MenuAction::LearnSpelling},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR, MenuAction::IgnoreGrammar},
    {WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, MenuAction::FontMenu},
    {WEBKIT_CONTEXT_MENU_ACTION_BOLD, MenuAction::Bold},
    {WEBKIT_CONTEXT_MENU_ACTION_ITALIC, MenuAction::Italic},
    {WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE, MenuAction::Underline},
    {WEBKIT_CONTEXT_MENU_ACTION_OUTLINE, MenuAction::Outline},
    {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, MenuAction::InspectElement},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, MenuAction::OpenVideoInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, MenuAction::OpenAudioInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, MenuAction::CopyVideoLinkToClipboard},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, MenuAction::CopyAudioLinkToClipboard},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS, MenuAction::ToggleMediaControls},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP, MenuAction::ToggleMediaLoop},
    {WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, MenuAction::EnterVideoFullscreen},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, MenuAction::MediaPlay},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, MenuAction::MediaPause},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE, MenuAction::MediaMute},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, MenuAction::DownloadVideoToDisk},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, MenuAction::DownloadAudioToDisk},
    {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, MenuAction::InsertEmoji},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, MenuAction::PasteAsPlainText},
    {WEBKIT_CONTEXT_MENU_ACTION_CUSTOM, MenuAction::Custom},
};
// Checked at compile time, so a renumbered enumerator stops the build instead of mapping one
// action onto another. trim_menu depends on this when it casts WebKit's action straight to
// MenuAction.
static_assert(std::ranges::all_of(same_numbers, [](const auto& pair) { return int(pair.first) == int(pair.second); }),
              "MenuAction must number the actions as WebKit does");

std::shared_ptr<spdlog::logger> logger() { return log_target("korvane_shell"); }

// Deleter that gives back the enum class reference taken in item_names, on every path out of that
// function.
struct TypeClassUnref {
    void operator()(gpointer type_class) const { g_type_class_unref(type_class); }
};

// WebKit's names of the items ("copy", "go-back"), never their labels: a spelling guess is a word
// the user typed.
std::string item_names(std::span<WebKitContextMenuItem* const> items) {
    // An empty list is logged as "(none)" rather than as nothing.
    if (items.empty()) return "(none)";
    const std::unique_ptr<GEnumClass, TypeClassUnref> actions(
        G_ENUM_CLASS(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION)));
    std::string names;
    for (WebKitContextMenuItem* item : items) {
        // An action missing from the enum gives null and is named "unknown"; separators are
        // checked before the action is used.
        const GEnumValue* action = g_enum_get_value(actions.get(), webkit_context_menu_item_get_stock_action(item));
        if (!names.empty()) names += ", ";
        names += webkit_context_menu_item_is_separator(item) ? "separator"
                 : action != nullptr                         ? action->value_nick
                                                             : "unknown";
    }
    return names;
}

// Handler of the view's context-menu signal. The items are copied out of the menu's list first,
// because removing items while walking that list would change it under the loop.
gboolean trim_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    std::vector<WebKitContextMenuItem*> items;
    std::vector<MenuItem> offered;
    for (GList* link = webkit_context_menu_get_items(menu); link != nullptr; link = link->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(link->data);
        items.push_back(item);
        // items and offered stay parallel: position i of one describes position i of the other.
        // That is what lets the positions kept_menu_items returns index into items.
        offered.push_back({MenuAction(webkit_context_menu_item_get_stock_action(item)),
                           webkit_context_menu_item_is_separator(item) != FALSE});
    }
    std::vector<WebKitContextMenuItem*> kept;
    // For instance, if five items are offered and positions 0 and 3 come back, kept holds those
    // two items and items 1, 2 and 4 are removed below.
    for (const std::size_t position : kept_menu_items(offered)) kept.push_back(items[position]);
    // Checked first so the name lists are built only when debug logging is on. Logging comes
    // before the removals, since an item the menu lets go of may be freed.
    if (logger()->should_log(spdlog::level::debug)) {
        logger()->debug("context menu offered: {}; kept: {}", item_names(items), item_names(kept));
    }
    // The menu drops its reference of each item taken out of it.
    for (WebKitContextMenuItem* item : items) {
        // Compared by pointer: each kept item is one of the offered pointers.
        if (std::ranges::find(kept, item) == kept.end()) webkit_context_menu_remove(menu, item);
    }
    return kept.empty() ? TRUE : FALSE;  // TRUE: handled, and no menu opens
}

}  // namespace

void keep_editing_menu_items_only(WebKitWebView* view) {
    // No user data and no disconnect: the handler stays for the view's whole life.
    g_signal_connect(view, "context-menu", G_CALLBACK(trim_menu), nullptr);
}

}  // namespace korvane::shell
