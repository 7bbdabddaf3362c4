#pragma once
// The application handle: what the core needs of the running program. Copies are cheap and all reach
// the same state and the same desktop services. The services are owned by the shell (or by a test)
// and must outlive every copy of the handle and every task that holds one.

#include <functional>
#include <memory>

#include "lib/app_state.hpp"
#include "lib/shutdown.hpp"
#include "platform/autostart.hpp"
#include "platform/clipboard.hpp"
#include "platform/event_sink.hpp"
#include "platform/global_hotkey.hpp"
#include "platform/idle_time.hpp"
#include "platform/known_folders.hpp"
#include "platform/main_window.hpp"
#include "platform/url_opener.hpp"
#include "settings/api_key_codec.hpp"
#include "util/local_time.hpp"
#include "util/sleeper.hpp"

namespace korvane {

struct App {
    // Null while the state is not managed (before set-up registered it).
    std::shared_ptr<AppState> state;

    const Clock& clock;
    // Every wait of a background task and of the chat client's retries.
    Sleeper& sleeper;
    Clipboard& clipboard;
    IdleTime& idle_time;
    // Events to the page.
    EventSink& events;
    // Window "main"; null when it does not exist.
    MainWindow* main_window;
    const KnownFolders& folders;

    // The services of start-up, the tray and the settings and link commands. Null where a caller
    // does not provide one (the background tasks need none of them); each user copes with null.
    GlobalHotkey* hotkey = nullptr;
    Autostart* autostart = nullptr;
    UrlOpener* url_opener = nullptr;
    ApiKeyCodec* api_key_codec = nullptr;
    // Ends the event loop; the process then exits with the status (the tray's "quit").
    std::function<void(int status)> request_exit = {};
    // The program's end: once it begins no command or store is taken, and the process waits for the
    // writes already taken. Null where nothing needs it.
    Shutdown* shutdown = nullptr;
};

}  // namespace korvane
