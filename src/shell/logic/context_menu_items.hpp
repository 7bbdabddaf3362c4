#pragma once
// Which items of the web view's context menu stay. The window is an application, not a browser: a
// right click may edit text or copy a selection, never go back, reload, open, save or inspect
// anything (a reload even leaves the page in its start-up layout inside a window of another size).
// Where nothing to edit is left, no menu opens at all.

#include <cstddef>
#include <span>
#include <vector>

namespace korvane::shell {

// The stock actions of WebKit's menu items, numbered as WebKitGTK numbers its WebKitContextMenuAction
// (the web view code checks each number against WebKit's own when it is built). A number WebKit adds
// later is none of these and does not stay.
enum class MenuAction : int {
    NoAction = 0,
    OpenLink,
    OpenLinkInNewWindow,
    DownloadLinkToDisk,
    CopyLinkToClipboard,
    OpenImageInNewWindow,
    DownloadImageToDisk,
    CopyImageToClipboard,
    CopyImageUrlToClipboard,
    OpenFrameInNewWindow,
    GoBack,
    GoForward,
    Stop,
    Reload,
    Copy,
    Cut,
    Paste,
    Delete,
    SelectAll,
    InputMethods,
    Unicode,
    SpellingGuess,
    NoGuessesFound,
    IgnoreSpelling,
    LearnSpelling,
    IgnoreGrammar,
    FontMenu,
    Bold,
    Italic,
    Underline,
    Outline,
    InspectElement,
    OpenVideoInNewWindow,
    OpenAudioInNewWindow,
    CopyVideoLinkToClipboard,
    CopyAudioLinkToClipboard,
    ToggleMediaControls,
    ToggleMediaLoop,
    EnterVideoFullscreen,
    MediaPlay,
    MediaPause,
    MediaMute,
    DownloadVideoToDisk,
    DownloadAudioToDisk,
    InsertEmoji,
    PasteAsPlainText,
    Custom = 10000,  // an item someone added with an action of their own
};

struct MenuItem {
    MenuAction action = MenuAction::NoAction;
    bool separator = false;
};

// The positions in `offered` of the items that stay, in order: the items that edit text (with
// spelling, input methods and character insertion) or copy a selection, and the separators that
// still stand between two of those groups. Empty: no menu at all.
std::vector<std::size_t> kept_menu_items(std::span<const MenuItem> offered);

}  // namespace korvane::shell
