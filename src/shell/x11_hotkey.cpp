// Our headers come first, before Xlib's macros exist.
#include "shell/x11_hotkey.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "shell/logic/hotkey_syntax.hpp"
#include "shell/main_thread.hpp"
#include "shell/x11_display.hpp"
#include "util/log.hpp"

#include <gdk/gdkx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Xlib's macro would rename the program's own Status type below.
#undef Status

namespace korvane::shell {

namespace {

constexpr auto main_thread_timeout = std::chrono::seconds(5);

constexpr int x_bad_access = 10;

GdkWindow* root_window() { return gdk_get_default_root_window(); }

// The X modifier bits of a GTK modifier set; Super, Hyper and Meta are GTK's virtual modifiers,
// which the keyboard's modifier map assigns to one of Mod2 to Mod5.
unsigned x_modifiers(GdkKeymap* keymap, GdkModifierType modifiers) {
    gdk_keymap_map_virtual_modifiers(keymap, &modifiers);
    return unsigned(modifiers) & x_core_modifier_bits;
}

// Caps Lock and whatever modifier bit Num Lock sets on this keyboard.
unsigned lock_modifiers(Display* display) {
    return unsigned(LockMask) | (XkbKeysymToModifiers(display, XK_Num_Lock) & x_core_modifier_bits);
}

// The keys that make `keyval` in the keyboard's first group, each with the modifiers `wanted` plus
// Shift where the symbol is the key's shifted one ("plus" on the "=" key).
std::vector<KeyGrab> keys_making(GdkKeymap* keymap, guint keyval, unsigned wanted) {
    GdkKeymapKey* entries = nullptr;
    gint count = 0;
    if (!gdk_keymap_get_entries_for_keyval(keymap, keyval, &entries, &count)) return {};
    const std::unique_ptr<GdkKeymapKey, void (*)(gpointer)> owned(entries, g_free);
    std::vector<KeyGrab> keys;
    for (gint i = 0; i < count; ++i) {
        if (entries[i].group != 0) continue;
        for (const auto level : {GdkModifierType(0), GDK_SHIFT_MASK}) {
            guint made = 0;
            if (!gdk_keymap_translate_keyboard_state(keymap, entries[i].keycode, level, 0, &made, nullptr,
                                                     nullptr, nullptr) ||
                made != keyval) {
                continue;
            }
            const KeyGrab key{entries[i].keycode, wanted | unsigned(level)};
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
            break;
        }
    }
    return keys;
}

void send_grabs(Display* display, Window root, const std::vector<KeyGrab>& grabs, bool grab) {
    for (const KeyGrab& key : grabs) {
        if (grab) {
            XGrabKey(display, int(key.keycode), key.modifiers, root, False, GrabModeAsync, GrabModeAsync);
        } else {
            XUngrabKey(display, int(key.keycode), key.modifiers, root);
        }
    }
}

}  // namespace

X11Hotkey::~X11Hotkey() {
    if (!watching_ || gdk_display_get_default() == nullptr) return;
    gdk_window_remove_filter(root_window(), filter_key_press, this);
    g_signal_handlers_disconnect_by_data(gdk_keymap_get_for_display(gdk_display_get_default()), this);
}

Result<std::string> X11Hotkey::parse(std::string_view text) {
    auto parsed = parse_hotkey(text);
    if (!parsed) return fail(parsed.error());
    return to_accelerator(*parsed);
}

Status X11Hotkey::unregister_all() {
    auto release = [this] {
        ungrab();
        return true;
    };
    if (on_main_thread()) {
        release();
        return success();
    }
    if (!call_on_main_and_wait<bool>(release, main_thread_timeout)) return fail("快捷键注销超时");
    return success();
}

Status X11Hotkey::register_key(const std::string& parsed_key, std::function<void()> on_press) {
    auto bind = [this, parsed_key, on_press]() -> std::string {
        ungrab();
        std::string error = grab(parsed_key);
        if (error.empty()) on_press_ = on_press;
        return error;
    };
    return run_on_main_for_status(std::move(bind), main_thread_timeout, "快捷键注册超时");
}

std::string X11Hotkey::grab(const std::string& accelerator) {
    if (!default_display_is_x11()) return "全局快捷键需要 X11 显示";
    GdkDisplay* display = gdk_display_get_default();
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    guint keyval = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(accelerator.c_str(), &keyval, &modifiers);
    if (keyval == 0) return "无法识别的按键";
    if ((modifiers & GDK_SUPER_MASK) != 0 && x_modifiers(keymap, GDK_SUPER_MASK) == 0) {
        return "这个键盘上的 Super 键不是修饰键，不能用在快捷键里";
    }
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    const unsigned locks = lock_modifiers(xdisplay);
    std::vector<KeyGrab> keys = keys_making(keymap, keyval, x_modifiers(keymap, modifiers) & ~locks);
    if (keys.empty()) return "当前键盘布局里没有这个键";

    const std::vector<KeyGrab> grabs = grabs_with_lock_modifiers(keys, locks);
    const Window root = GDK_WINDOW_XID(root_window());
    gdk_x11_display_error_trap_push(display);
    send_grabs(xdisplay, root, grabs, true);
    const int error = gdk_x11_display_error_trap_pop(display);
    if (error != 0) {
        // Some of the combinations may be ours now: none stays.
        gdk_x11_display_error_trap_push(display);
        send_grabs(xdisplay, root, grabs, false);
        gdk_x11_display_error_trap_pop_ignored(display);
        if (error == x_bad_access) return "这个组合键已被其他程序占用";
        return "无法注册全局快捷键（X 错误 " + std::to_string(error) + "）";
    }
    watch_root_window();
    accelerator_ = accelerator;
    keys_ = std::move(keys);
    lock_modifiers_ = locks;
    return {};
}

void X11Hotkey::ungrab() {
    if (!keys_.empty() && default_display_is_x11()) {
        GdkDisplay* display = gdk_display_get_default();
        gdk_x11_display_error_trap_push(display);
        send_grabs(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(root_window()),
                   grabs_with_lock_modifiers(keys_, lock_modifiers_), false);
        gdk_x11_display_error_trap_pop_ignored(display);
    }
    accelerator_.clear();
    keys_.clear();
    on_press_ = nullptr;
}

void X11Hotkey::watch_root_window() {
    if (watching_) return;
    watching_ = true;
    gdk_window_add_filter(root_window(), filter_key_press, this);
    // Another keyboard layout can move the key to another key code.
    g_signal_connect(gdk_keymap_get_for_display(gdk_display_get_default()), "keys-changed",
                     G_CALLBACK(keymap_changed), this);
}

GdkFilterReturn X11Hotkey::filter_key_press(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11Hotkey*>(data);
    const auto* event = static_cast<const XEvent*>(xevent);
    if (event->type != KeyPress || !self->on_press_ ||
        !is_hotkey_press(self->keys_, event->xkey.keycode, event->xkey.state, self->lock_modifiers_)) {
        return GDK_FILTER_CONTINUE;
    }
    // A copy: the handler may register another key, which replaces `on_press_`.
    const std::function<void()> on_press = self->on_press_;
    try {
        on_press();
    } catch (...) {
    }
    return GDK_FILTER_REMOVE;
}

void X11Hotkey::keymap_changed(GdkKeymap*, gpointer data) {
    auto* self = static_cast<X11Hotkey*>(data);
    if (self->accelerator_.empty()) return;
    const std::string accelerator = self->accelerator_;
    std::function<void()> on_press = self->on_press_;
    self->ungrab();
    if (std::string error = self->grab(accelerator); !error.empty()) {
        log_target("korvane_shell")->warn("the hot-key is lost after the keyboard layout changed: {}", error);
        return;
    }
    self->on_press_ = std::move(on_press);
}

}  // namespace korvane::shell
