"""Keys as a person presses them in the real window under a window manager (openbox): the first key
typed after the window comes back, and global hot-keys of every form the settings accept, also with
Caps Lock and Num Lock on. Keys go through the X server (xdotool), not through the driver. Each test
starts openbox and the program and ends both; run by run_all.py."""
import contextlib
import subprocess
import sys
import time

from harness import (LONG, SHORT, Failure, activate_action, check, end_process, envelope, main_window_id, openbox,
                     program_on_bus, value_of, wait_for_page, wait_until, window_visible)

DEFAULT_HOTKEY = "ctrl+alt+space"


@contextlib.contextmanager
def program_under_openbox(ctx):
    """openbox, then the program started through the driver; both ended when the block ends."""
    check(not program_on_bus(), "another instance is still running")
    d = ctx["driver"]
    with openbox(ctx["env"], ctx["work"], "keys-openbox.err"):
        d.start(ctx["binary"])
        try:
            wait_for_page(d)
            yield d
        finally:
            d.end()
            wait_until(lambda: not program_on_bus(), "the program to end", timeout=LONG)


def key(keys):
    subprocess.run(["xdotool", "key", keys], check=True, timeout=SHORT)


def active_window():
    shown = subprocess.run(["xdotool", "getactivewindow"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           timeout=SHORT)
    return shown.stdout.decode().strip() if shown.returncode == 0 else None


def window_is_active():
    """True once the main window is shown and the window manager made it the active window: from
    then on a person's keys go to it."""
    window = main_window_id()
    return window is not None and active_window() == window


def use_hotkey(d, text):
    settings = value_of(d, "get_settings")
    if settings["hotkey"] != text:
        value_of(d, "save_settings", {"settings": dict(settings, hotkey=text)})


def search_box_value(d):
    return d.run("const b = document.querySelector('.search-input'); return b ? b.value : null;")


def card_shown(d):
    return d.run("return !!document.querySelector('.alert-card');")


def close_cards(d):
    for _ in range(10):
        button = d.find(".alert-card .alert-btn")
        if not button:
            return
        d.click(button)
        wait_until(lambda: d.find(".alert-card .alert-btn") != button, "the card to close")
    raise Failure("alert cards keep coming")


def bring_back_with_hotkey():
    key(DEFAULT_HOTKEY)


def bring_back_with_tray():
    activate_action("show")  # the tray menu's "打开 / 搜索"


def show_empty_search(d):
    """The window shown and active with the compact search view, its box empty and focused."""
    if not window_visible():
        bring_back_with_tray()
    wait_until(window_is_active, "the window to be shown and active")
    close_cards(d)
    box = wait_until(lambda: d.find(".search-input"), "the search box")
    d.click(box)
    if search_box_value(d):
        key("ctrl+a")
        key("BackSpace")
    wait_until(lambda: search_box_value(d) == "", "the search box to be empty")
    wait_until(lambda: d.run("return document.activeElement?.classList.contains('search-input');"),
               "the search box to hold the focus")


def hide_with(d, keys):
    key(keys)
    wait_until(lambda: not window_visible(), f"{keys} to hide the window")
    wait_until(lambda: d.run("return document.visibilityState") == "hidden", "the page to see itself hidden")
    time.sleep(1)  # a person's pause before calling the window back


def come_back(bring_back):
    bring_back()
    wait_until(window_is_active, "the window to come back active")
    # A person looks before typing; keys typed at once can mask a key the view swallows.
    time.sleep(1)


def test_first_key_after_the_window_comes_back_lands(ctx):
    with program_under_openbox(ctx) as d:
        use_hotkey(d, DEFAULT_HOTKEY)
        lost = []
        # Every way of hiding, then every way of bringing the window back: the whole word arrives in
        # the search box, which kept the focus.
        for hide_keys in ("Escape", DEFAULT_HOTKEY):
            for bring_back in (bring_back_with_hotkey, bring_back_with_tray):
                show_empty_search(d)
                hide_with(d, hide_keys)
                come_back(bring_back)
                subprocess.run(["xdotool", "key", "--delay", "60", "k", "i", "w", "i"], check=True, timeout=SHORT)
                try:
                    wait_until(lambda: search_box_value(d) == "kiwi", "the typed word in the search box")
                except Failure:
                    lost.append(f"hidden with {hide_keys}, brought back by {bring_back.__name__}: the box "
                                f"holds {search_box_value(d)!r}")
                check(d.run("return document.activeElement?.classList.contains('search-input');"),
                      "the search box lost the focus")

        # After an Esc hide, a card that comes up takes the first Esc.
        show_empty_search(d)
        hide_with(d, "Escape")
        come_back(bring_back_with_hotkey)
        value_of(d, "emit", {"name": "app-alert", "payload": {"heading": "按键", "title": "Esc 关闭", "note": ""}})
        wait_until(lambda: card_shown(d), "the alert card")
        key("Escape")
        try:
            wait_until(lambda: not card_shown(d), "the first Esc to close the card")
        except Failure:
            lost.append("after an Esc hide, the first Esc on a card did not close it")
        close_cards(d)
        check(window_visible(), "the Esc that closed the card also hid the window")
        check(not lost, "keys typed after the window came back were lost: " + "; ".join(lost))
        # The next Esc, with no card, hides the window as before.
        key("Escape")
        wait_until(lambda: not window_visible(), "Esc without a card to hide the window")


# (the setting's text, the keys as xdotool presses them)
SHIFTED_HOTKEYS = [
    ("ctrl+shift+k", "ctrl+shift+k"),
    ("ctrl+shift+f", "ctrl+shift+f"),
    ("ctrl+shift+5", "ctrl+shift+5"),
    ("ctrl+shift+f5", "ctrl+shift+F5"),
    ("Ctrl+Alt+J", "ctrl+alt+j"),
    ("shift+alt+F11", "shift+alt+F11"),
    ("ctrl+shift+space", "ctrl+shift+space"),
]
# Lock keys as xdotool toggles them.
LOCKS = [(), ("Caps_Lock",), ("Num_Lock",), ("Caps_Lock", "Num_Lock")]


def toggles_the_window(keys, what):
    before = window_visible()
    key(keys)
    try:
        wait_until(lambda: window_visible() != before, f"{what} to {'hide' if before else 'show'} the window")
    except Failure:
        raise Failure(f"{what} did not toggle the window (it stayed {'shown' if before else 'hidden'})")


def test_hotkeys_with_shift_and_lock_keys_toggle_the_window(ctx):
    with program_under_openbox(ctx) as d:
        try:
            for text, keys in SHIFTED_HOTKEYS:
                saved = envelope(d, "save_settings", {"settings": dict(value_of(d, "get_settings"), hotkey=text)})
                check(saved == {"ok": True, "value": None}, f"saving the hot-key {text!r}: {saved}")
                for locks in LOCKS:
                    for lock in locks:
                        key(lock)
                    try:
                        what = f"{keys} ({' and '.join(locks) or 'no lock'} on)"
                        toggles_the_window(keys, what)
                        toggles_the_window(keys, what)
                    finally:
                        for lock in locks:
                            key(lock)
                if text == SHIFTED_HOTKEYS[0][0]:
                    # The old key was let go: it toggles nothing now.
                    before = window_visible()
                    key(DEFAULT_HOTKEY)
                    time.sleep(1)
                    check(window_visible() == before, f"{DEFAULT_HOTKEY} still toggles after saving {text!r}")
        finally:
            if not window_visible():
                bring_back_with_tray()
            use_hotkey(d, DEFAULT_HOTKEY)


# Another program holding ctrl+shift+g (Control and Shift, no lock key) through Xlib itself.
GRABBER = r"""
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                       ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
display = x.XOpenDisplay(None)
keycode = x.XKeysymToKeycode(display, x.XStringToKeysym(b"g"))
x.XGrabKey(display, keycode, 1 | 4, x.XDefaultRootWindow(display), 0, 1, 1)
x.XSync(display, 0)
print("grabbed", flush=True)
sys.stdin.read()
"""


def test_hotkey_held_by_another_program_is_refused_and_the_old_one_kept(ctx):
    with program_under_openbox(ctx) as d:
        use_hotkey(d, DEFAULT_HOTKEY)
        grabber = subprocess.Popen([sys.executable, "-c", GRABBER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   env=ctx["env"])
        try:
            check(grabber.stdout.readline().strip() == b"grabbed", "the other program did not take ctrl+shift+g")
            settings = value_of(d, "get_settings")
            saved = envelope(d, "save_settings", {"settings": dict(settings, hotkey="ctrl+shift+g")})
            check(saved.get("ok") is False and "其他程序占用" in saved.get("error", ""),
                  f"a hot-key held by another program was not refused clearly: {saved}")
            check(value_of(d, "get_settings")["hotkey"] == DEFAULT_HOTKEY, "the refused hot-key was saved")
            toggles_the_window(DEFAULT_HOTKEY, f"the old hot-key {DEFAULT_HOTKEY} after the refusal")
            toggles_the_window(DEFAULT_HOTKEY, f"the old hot-key {DEFAULT_HOTKEY} after the refusal")
        finally:
            grabber.stdin.close()
            end_process(grabber)


TESTS = [
    test_first_key_after_the_window_comes_back_lands,
    test_hotkeys_with_shift_and_lock_keys_toggle_the_window,
    test_hotkey_held_by_another_program_is_refused_and_the_old_one_kept,
]
