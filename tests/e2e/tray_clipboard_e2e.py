"""Quick copies, and the tray icon under a legacy (XEmbed) system tray, the kind an older panel
shows. Each test runs the program directly on a fresh home of its own; run by run_all.py."""
import os
import sqlite3
import subprocess
import time

from harness import (LONG, SHORT, activate_action, check, end_process, program_on_bus, put_on_clipboard,
                     wait_until, window_visible)
from startup_e2e import NotYet, Started, fresh_home, name_has_owner
from user_e2e import owner_log


def clipboard_entries(env, marker):
    """The raw texts of the stored clipboard entries that hold `marker`, in the order stored."""
    path = os.path.join(env["XDG_DATA_HOME"], "com.korvane.desktop", "korvane.db")
    try:
        with sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=SHORT) as db:
            rows = db.execute("SELECT raw_content FROM entries WHERE source = 'clipboard' AND instr(raw_content, ?) "
                              "ORDER BY id", (marker,)).fetchall()
    except sqlite3.Error as e:
        return NotYet(str(e))
    return [text for (text,) in rows]


def test_quick_copies_are_all_kept(ctx):
    """Ten copies 0.15 s apart, each from an xclip that ends when the next copy takes the clipboard:
    every one is stored, in the order copied."""
    check(not program_on_bus(), "another instance is still running")
    env = fresh_home(ctx, "copies-home")
    with Started(ctx, env, "copies") as program:
        wait_until(lambda: "the page is ready" in program.log(), "the page to say it is ready", timeout=LONG)
        marker = f"quickcopy{time.time_ns()}"
        copies = [f"{marker} number {i}" for i in range(10)]
        for text in copies:
            put_on_clipboard(text, ctx["work"])
            time.sleep(0.15)  # how quickly the user copies: the pace under test, not a wait for the program
        wait_until(lambda: (lambda got: True if got == copies else NotYet(got))(clipboard_entries(env, marker)),
                   "every copy stored in the order copied")
        activate_action("quit")
        check(program.process.wait(timeout=LONG) == 0, "quit did not end the program with 0")


TRAY_PLACE = (1240, 760)  # bottom right of run.sh's 1280 x 800 screen, clear of the centred window


def visible_windows(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=SHORT)
    return set(found.stdout.split())


def tray_icon_centre():
    """The middle of the legacy tray's window, which holds the docked icon alone."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^e2e tray$"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=SHORT)
    window = found.stdout.split()[0].decode()
    shown = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=SHORT).stdout.decode()
    values = dict(line.split("=", 1) for line in shown.split() if "=" in line)
    return int(values["X"]) + int(values["WIDTH"]) // 2, int(values["Y"]) + int(values["HEIGHT"]) // 2


def click_at(place, button):
    subprocess.run(["xdotool", "mousemove", str(place[0]), str(place[1]), "click", str(button)], check=True,
                   timeout=SHORT)


def test_legacy_tray_icon_toggles_on_a_middle_click_and_opens_its_menu(ctx):
    check(not program_on_bus(), "another instance is still running")
    check(not name_has_owner("org.kde.StatusNotifierWatcher"), "a StatusNotifier host still runs")
    env = fresh_home(ctx, "legacy-tray-home")
    env["KORVANE_LOG"] = "debug"
    log = os.path.join(ctx["work"], "xembed-tray.log")
    with open(os.path.join(ctx["work"], "xembed-tray.err"), "wb") as err:
        tray = subprocess.Popen([os.path.join(ctx["work"], "xembed_tray"), log, *map(str, TRAY_PLACE)], env=env,
                                stdout=subprocess.DEVNULL, stderr=err)
    try:
        wait_until(lambda: "manager" in owner_log(log), "the legacy tray to own its selection")
        with Started(ctx, env, "legacy-tray") as program:
            wait_until(lambda: "the page is ready" in program.log(), "the page to say it is ready", timeout=LONG)
            wait_until(window_visible, "the first run's window", timeout=LONG)
            wait_until(lambda: "docked" in owner_log(log), "the icon to dock in the legacy tray")
            icon = tray_icon_centre()

            def reached(event):
                return program.log().count(f"event {event} reached the page")

            click_at(icon, 2)
            wait_until(lambda: not window_visible(), "the middle click to hide the window")
            shown = reached("focus-search")
            click_at(icon, 2)
            wait_until(window_visible, "the middle click to show the window")
            wait_until(lambda: reached("focus-search") > shown, "focus-search after the middle click")

            # The menu opens on the right button; its first item, chosen by key, shows the window.
            click_at(icon, 2)
            wait_until(lambda: not window_visible(), "the middle click to hide the window again")
            before = visible_windows(program.process.pid)
            shown = reached("focus-search")
            click_at(icon, 3)
            wait_until(lambda: visible_windows(program.process.pid) - before, "the right click to open the menu")
            subprocess.run(["xdotool", "key", "Down", "Return"], check=True, timeout=SHORT)
            wait_until(window_visible, "打开 / 搜索 in the menu to show the window")
            wait_until(lambda: reached("focus-search") > shown, "focus-search after 打开 / 搜索")

            activate_action("quit")
            check(program.process.wait(timeout=LONG) == 0, "quit did not end the program with 0")
            criticals = [line for line in program.log().splitlines() if "-CRITICAL" in line]
            check(not criticals, f"GLib criticals in the program's output: {criticals}")
    finally:
        end_process(tray)


TESTS = [
    test_quick_copies_are_all_kept,
    test_legacy_tray_icon_toggles_on_a_middle_click_and_opens_its_menu,
]
