#pragma once
// The global hot-key on X11: passive grabs of the key on the root window, one for every combination
// of Caps Lock and Num Lock, and a filter on the root window's key events. At most one key at a time.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "platform/global_hotkey.hpp"
#include "shell/logic/hotkey_grab.hpp"

namespace korvane::shell {

class X11Hotkey final : public GlobalHotkey {
public:
    X11Hotkey() = default;
    ~X11Hotkey() override;
    X11Hotkey(const X11Hotkey&) = delete;
    X11Hotkey& operator=(const X11Hotkey&) = delete;

    // The key in GTK's accelerator form ("<Control><Shift>k").
    Result<std::string> parse(std::string_view text) override;
    Status unregister_all() override;
    Status register_key(const std::string& parsed_key, std::function<void()> on_press) override;

private:
    static GdkFilterReturn filter_key_press(GdkXEvent* xevent, GdkEvent*, gpointer self);
    static void keymap_changed(GdkKeymap*, gpointer self);
    void watch_root_window();
    // Main thread only. An empty text when the key is grabbed, else what stands in the way.
    std::string grab(const std::string& accelerator);
    void ungrab();

    std::string accelerator_;
    std::vector<KeyGrab> keys_;
    unsigned lock_modifiers_ = 0;
    std::function<void()> on_press_;
    bool watching_ = false;
};

}  // namespace korvane::shell
