"""The right click in the real window, under a window manager: this window is an application, not a
browser, so WebKit's own menu never offers to go back, reload, open or save anything. Where the
click meets nothing to edit, no menu opens; in the search box the menu holds editing items with
Paste among them; on selected page text it holds Copy alone.

What a menu holds is read from the program's debug log (one line for each right click: the items
WebKit offered and those kept); whether a menu opened is seen on the X server, as a popup menu window
that maps. Run by run_all.py.
"""
import os
import re
import subprocess
import time

from harness import SHORT, Failure, check, invoke, main_window_id, value_of, wait_until
from page_dialog_e2e import with_window_manager, x_property, x_windows
from startup_e2e import absolute_geometry
from user_e2e import screenshot_folder, search_in_page, show_compact_search

MENU_LINE = re.compile(r"context menu offered: (.*); kept: (.*)$")
# WebKit's names of the items that edit text or copy a selection; every other item is a browser's.
EDITING_ITEMS = {"cut", "copy", "paste", "delete", "select-all", "input-methods", "unicode", "spelling-guess",
                 "no-guesses-found", "ignore-spelling", "learn-spelling", "ignore-grammar", "insert-emoji",
                 "paste-as-plain-text", "font-menu", "bold", "italic", "underline", "outline"}
PREVIEW_TEXT = "contextmenu 右键菜单只留编辑项"


def open_menus():
    """The popup menus the X server shows now (GTK maps each as an override-redirect window)."""
    shown = []
    for window in x_windows():
        info = subprocess.run(["xwininfo", "-id", window], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=SHORT).stdout.decode()
        if "IsViewable" in info and "Override Redirect State: yes" in info and \
                "_NET_WM_WINDOW_TYPE_POPUP_MENU" in x_property(window, "_NET_WM_WINDOW_TYPE"):
            shown.append(window)
    return shown


class ProgramLog:
    """The driven program's standard error (its log), read from where it stood when made."""

    def __init__(self, ctx):
        self.path = os.path.join(ctx["work"], "driver.err")
        self.start = os.path.getsize(self.path)

    def menu_lines(self):
        with open(self.path, "rb") as f:
            f.seek(self.start)
            text = f.read().decode("utf-8", errors="replace")
        return [match.groups() for match in map(MENU_LINE.search, text.splitlines()) if match]


def items(listed):
    """The items of a logged list, separators left out."""
    return [name for name in listed.split(", ") if name not in ("(none)", "separator")]


def empty_search_box(d):
    d.run("""const box = document.querySelector('.search-input');
             box.value = '';
             box.dispatchEvent(new Event('input', {bubbles: true}));""")
    wait_until(lambda: d.find(".results .empty"), "the empty result list")


def right_click(d, ctx, css, where):
    """A real right click (xdotool) on the first element matching `css`, at `where` = (fx, fy), the
    fractions of its width and height. Answers (the items the program kept, the menu windows shown)
    and closes any menu with Escape."""
    rect = d.run("""
        const r = document.querySelector(arguments[0])?.getBoundingClientRect();
        return r ? [r.x, r.y, r.width, r.height, window.devicePixelRatio] : null;""", css)
    check(rect, f"nothing at {css}")
    x, y, width, height, scale = rect
    origin = absolute_geometry(main_window_id())
    point = (int(origin["x"] + (x + width * where[0]) * scale), int(origin["y"] + (y + height * where[1]) * scale))
    check(not open_menus(), f"a menu is open before the click: {open_menus()}")
    log = ProgramLog(ctx)
    subprocess.run(["xdotool", "mousemove", "--sync", str(point[0]), str(point[1]), "click", "3"], check=True,
                   timeout=SHORT)
    try:
        # Either the program says what it kept, or a menu it did not look at opens.
        wait_until(lambda: log.menu_lines() or open_menus(), f"a right click at {css} to be answered")
        # A menu is mapped in the same turn of the main loop that decided on it; one command's answer
        # comes from a later turn.
        check(invoke(d, "ping") is not None, "the program did not answer")
        time.sleep(0.3)
        menus = open_menus()
        lines = log.menu_lines()
        if menus and not lines:
            folder = screenshot_folder(ctx)
            os.makedirs(folder, exist_ok=True)
            picture = os.path.join(folder, f"context-menu-{css.strip('.').replace(' ', '-')}.png")
            subprocess.run(["import", "-window", menus[0], picture], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=SHORT)
            raise Failure(f"WebKit's own menu opened at {css} ({absolute_geometry(menus[0])}, see {picture})")
        check(len(lines) == 1, f"one right click, menu lines {lines}")
        offered, kept = lines[0]
        print(f"right click at {css}: offered {offered}; kept {kept}; menu windows {menus}", flush=True)
        return items(kept), menus
    finally:
        if open_menus():
            subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=SHORT)
            wait_until(lambda: not open_menus(), "the menu to close after Escape")


def test_right_click_offers_no_browser_items(ctx):
    d = ctx["driver"]

    def body():
        show_compact_search(d)
        empty_search_box(d)
        # Below the hint, where the list is empty: nothing to edit, so no menu at all.
        kept, menus = right_click(d, ctx, ".results", (0.5, 0.9))
        check(kept == [] and menus == [], f"the empty result area: kept {kept}, menus {menus}")

        # The search box: editing items with Paste, and a menu that shows them.
        kept, menus = right_click(d, ctx, ".search-input", (0.5, 0.5))
        check("paste" in kept, f"the search box's menu has no Paste: {kept}")
        check(set(kept) <= EDITING_ITEMS, f"the search box's menu holds {sorted(set(kept) - EDITING_ITEMS)}")
        check(len(menus) == 1, f"the search box's menu windows {menus}")

        # Selected text of a hit (a button that opens the hit): Copy alone.
        value_of(d, "add_entry", {"content": PREVIEW_TEXT})
        search_in_page(d, "contextmenu", [PREVIEW_TEXT])
        selected = d.run("""
            const preview = document.querySelector('.result-preview');
            const range = document.createRange();
            range.selectNodeContents(preview);
            getSelection().removeAllRanges();
            getSelection().addRange(range);
            return getSelection().toString();""")
        check(PREVIEW_TEXT in selected, f"selected {selected!r}")
        kept, menus = right_click(d, ctx, ".result-preview", (0.3, 0.5))
        check(kept == ["copy"] and len(menus) == 1, f"selected page text: kept {kept}, menus {menus}")
        check(not d.find(".detail") and d.run("return getSelection().toString();") == selected,
              "the right click opened the hit or lost the selection")
        empty_search_box(d)

    with_window_manager(ctx, body)


TESTS = [
    test_right_click_offers_no_browser_items,
]
