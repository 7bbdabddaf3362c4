"""Start-ups the driver cannot make: the program run directly in desktops that differ from the
usual one (no session bus, an unusable runtime folder, a saved position on a monitor that is gone).
Each test gives the program a fresh private home and ends it; run by run_all.py."""
import json
import os
import shutil
import signal
import subprocess
import time

from harness import (LONG, SHORT, activate_action, check, descendants, end_process, envelope, openbox,
                     program_on_bus, wait_for_page, wait_until, window_geometry, window_visible)


def fresh_home(ctx, name):
    """The test environment with a private home of its own and no automation hook."""
    env = dict(ctx["env"])
    env.pop("KORVANE_AUTOMATION", None)
    home = os.path.join(ctx["work"], name)
    shutil.rmtree(home, ignore_errors=True)
    for key, sub in (("HOME", ""), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                     ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
        env[key] = os.path.join(home, sub)
        os.makedirs(env[key], mode=0o700, exist_ok=True)
    return env


class Started:
    """The program started directly; ended when the block ends, whatever happened."""

    def __init__(self, ctx, env, name):
        self.err_path = os.path.join(ctx["work"], f"{name}.err")
        self.out = open(os.path.join(ctx["work"], f"{name}.out"), "wb")
        self.err = open(self.err_path, "wb")
        self.process = subprocess.Popen([ctx["binary"]], env=env, stdout=self.out, stderr=self.err)

    def log(self):
        with open(self.err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        end_process(self.process)
        self.out.close()
        self.err.close()


def main_windows():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^栖语匣$"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=SHORT)
    return found.stdout.split()


def test_one_instance_per_data_folder_without_a_session_bus(ctx):
    check(not program_on_bus(), "another instance is still running")
    env = fresh_home(ctx, "no-bus-home")
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(ctx["work"], "no-bus-here")
    with Started(ctx, env, "no-bus-first") as first:
        wait_until(window_visible, "the first launch to show its window", timeout=LONG)
        with Started(ctx, env, "no-bus-second") as second:
            status = second.process.wait(timeout=LONG)
            said = second.log()
        check(status == 101, f"the second launch ended with {status}: {said[-500:]}")
        check("another instance is running on" in said and "cannot be reached without a session bus" in said,
              f"the second launch did not say why: {said[-500:]}")
        check(first.process.poll() is None, "the first launch ended")
        check(len(main_windows()) == 1, f"windows: {main_windows()}")


def test_unusable_runtime_folder_does_not_stop_start_up(ctx):
    check(not program_on_bus(), "another instance is still running")
    env = fresh_home(ctx, "bad-runtime-home")
    runtime = os.path.join(ctx["work"], "bad-runtime-home", "runtime-file")
    with open(runtime, "w") as f:
        f.write("a file, not a folder\n")
    env["XDG_RUNTIME_DIR"] = runtime
    with Started(ctx, env, "bad-runtime") as program:
        wait_until(lambda: program_on_bus() or program.process.poll() is not None, "the program to start",
                   timeout=LONG)
        check(program.process.poll() is None, f"start-up ended with {program.process.poll()}: "
                                              f"{program.log()[-500:]}")
        icon = os.path.join(env["XDG_CACHE_HOME"], "com.korvane.desktop", "icons", "korvane-tray.png")
        wait_until(lambda: os.path.exists(icon), "the tray picture in the cache folder")
        wait_until(window_visible, "the first run's window", timeout=LONG)
        activate_action("quit")
        check(program.process.wait(timeout=LONG) == 0, "quit did not end the program with 0")


def test_position_on_a_removed_monitor_is_not_restored(ctx):
    check(not program_on_bus(), "another instance is still running")
    screen = (1280, 800)  # run.sh's virtual screen
    for saved, expected in (({"x": 3000, "y": 2000}, None), ({"x": 2000, "y": 100}, None),
                            ({"x": 300, "y": 150}, (300, 150))):
        env = fresh_home(ctx, "off-screen-home")
        folder = os.path.join(env["XDG_DATA_HOME"], "com.korvane.desktop")
        os.makedirs(folder, mode=0o700)
        state = {"compactWidth": 760, "compactHeight": 560, "fullWidth": None, "fullHeight": None, **saved}
        with open(os.path.join(folder, "window-state.json"), "w") as f:
            json.dump(state, f)
        if expected is None:  # centred
            expected = ((screen[0] - 760) // 2, (screen[1] - 560) // 2)
        with Started(ctx, env, "off-screen"):
            wait_until(window_visible, "the first run's window", timeout=LONG)
            want = {"x": expected[0], "y": expected[1], "width": 760, "height": 560}
            wait_until(lambda: window_geometry() == want, f"the window at {want} for the saved {saved}")
            activate_action("quit")
            time.sleep(0.2)


def test_page_comes_back_after_its_web_process_dies(ctx):
    check(not program_on_bus(), "another instance is still running")
    env = fresh_home(ctx, "crash-home")
    env["KORVANE_LOG"] = "debug"
    with Started(ctx, env, "crash") as program:
        wait_until(lambda: "the page is ready" in program.log(), "the page to say it is ready", timeout=LONG)
        wait_until(window_visible, "the first run's window", timeout=LONG)
        web = [child for child, name in descendants(program.process.pid) if name.startswith("WebKitWebProces")]
        check(len(web) == 1, f"web processes below the program: {descendants(program.process.pid)}")
        os.kill(web[0], signal.SIGKILL)
        crashed = "the page's web process ended because it crashed; loading the page again"
        wait_until(lambda: crashed in program.log(), "the program to log why the page is loaded again")
        # Used while the new page loads: the event reaches the new page, after it said it is ready.
        activate_action("today")
        after = lambda: program.log().split(crashed, 1)[1]
        wait_until(lambda: "the page is ready" in after(), "the new page to say it is ready", timeout=LONG)
        wait_until(lambda: "event show-summary reached the page" in after(), "the menu's event to reach the page")
        check(program.process.poll() is None, "the program ended")
        activate_action("toggle-main")
        wait_until(lambda: not window_visible(), "the icon's toggle to hide the window")
        activate_action("quit")
        check(program.process.wait(timeout=LONG) == 0, "quit did not end the program with 0")


def absolute_geometry(window):
    """{x, y, width, height} of an X window on the screen (a window manager may have reparented it)."""
    shown = subprocess.run(["xwininfo", "-id", window], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           timeout=SHORT).stdout.decode()
    values = {}
    for line in shown.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return {"x": int(values["Absolute upper-left X"]), "y": int(values["Absolute upper-left Y"]),
            "width": int(values["Width"]), "height": int(values["Height"])}


def frame_extents(window):
    """The window manager's frame around the window (left, right, top, bottom)."""
    shown = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=SHORT).stdout.decode()
    if "=" not in shown:
        return None
    return tuple(int(v) for v in shown.split("=", 1)[1].split(","))


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=SHORT)


def drag(start, end, reached):
    """A press of the first button at `start`, moved to `end` and held there until `reached()` (the
    window manager may begin its resize only after a few motions), then released."""
    xdotool("mousemove", *start)
    time.sleep(0.2)
    xdotool("mousedown", 1)
    try:
        steps = 8
        for i in range(1, steps + 1):
            xdotool("mousemove", start[0] + (end[0] - start[0]) * i // steps,
                    start[1] + (end[1] - start[1]) * i // steps)
            time.sleep(0.05)

        def nudged():
            xdotool("mousemove", end[0] + 1, end[1] + 1)
            xdotool("mousemove", *end)
            time.sleep(0.1)
            return reached()
        wait_until(nudged, "the window manager to follow the drag", interval=0.1)
    finally:
        xdotool("mouseup", 1)


class NotYet:
    """A false answer of a probe that still says what it saw (wait_until's failure shows it)."""

    def __init__(self, seen):
        self.seen = seen

    def __bool__(self):
        return False

    def __repr__(self):
        return repr(self.seen)


def geometry_is(window, want):
    """A probe for wait_until: true once the window has `want`."""
    return lambda: (lambda got: True if got == want else NotYet(got))(absolute_geometry(window))


def test_window_resized_from_its_edges_under_a_window_manager(ctx):
    check(not program_on_bus(), "another instance is still running")
    env = fresh_home(ctx, "wm-home")
    with openbox(env, ctx["work"], "openbox.err"):
        state_file = os.path.join(env["XDG_DATA_HOME"], "com.korvane.desktop", "window-state.json")
        with Started(ctx, env, "wm") as program:
            window = wait_until(lambda: (main_windows() or [None])[0], "the first run's window", timeout=LONG)
            window = window.decode()
            check(frame_extents(window) in (None, (0, 0, 0, 0)), f"a system frame: {frame_extents(window)}")
            # The page settles the window's size and place after it is ready: wait for that first.
            wait_until(lambda: "the page is ready" in program.log(), "the page to say it is ready", timeout=LONG)

            def settled():
                first = absolute_geometry(window)
                time.sleep(1)
                return first if first == absolute_geometry(window) and first["width"] == 760 else NotYet(first)
            before = wait_until(settled, "the window to settle at its first size")
            check(before["height"] == 560, f"first geometry {before}")
            # The bottom-right corner, 2 px inside the window.
            corner = (before["x"] + before["width"] - 2, before["y"] + before["height"] - 2)
            grown = {**before, "width": 880, "height": 640}
            drag(corner, (corner[0] + 120, corner[1] + 80), geometry_is(window, grown))
            # The left edge dragged far to the right stops at the minimum width; the right edge stays.
            left = (before["x"] + 2, before["y"] + before["height"] // 2)
            narrowed = {"x": before["x"] + 880 - 720, "y": before["y"], "width": 720, "height": 640}
            drag(left, (left[0] + 400, left[1]), geometry_is(window, narrowed))
            # The top edge dragged down stops at the minimum height.
            top = (narrowed["x"] + 360, narrowed["y"] + 2)
            lowest = {**narrowed, "y": narrowed["y"] + 640 - 500, "height": 500}
            drag(top, (top[0], top[1] + 300), geometry_is(window, lowest))
            # Released, the window stays so.
            time.sleep(0.3)
            wait_until(geometry_is(window, lowest), f"the window to stay at {lowest}")

            def saved():
                try:
                    with open(state_file, encoding="utf-8") as f:
                        state = json.load(f)
                except (OSError, ValueError):
                    return None
                return state
            # Size and position arrive with separate events; the page saves each after a pause.
            want = {"compactWidth": 720, "compactHeight": 500, "x": lowest["x"], "y": lowest["y"]}
            wait_until(lambda: (lambda st: st and {k: st.get(k) for k in want} == want)(saved()),
                       f"the page to save {want}")
            activate_action("quit")
            check(program.process.wait(timeout=LONG) == 0, "quit did not end the program with 0")


def test_autostart_entry_names_the_program_after_it_was_replaced(ctx):
    """A package upgrade replaces the running file; the entry must not name "<path> (deleted)"."""
    check(not program_on_bus(), "another instance is still running")
    folder = os.path.join(ctx["work"], "installed")
    os.makedirs(folder, exist_ok=True)
    program = os.path.join(folder, "korvane")
    shutil.copy2(ctx["binary"], program)
    d = ctx["driver"]
    d.start(program)
    try:
        wait_for_page(d)
        os.unlink(program)  # what an upgrade does: a new file under the old name
        shutil.copy2(ctx["binary"], program)
        settings = envelope(d, "get_settings")["value"]
        check(envelope(d, "save_settings", {"settings": dict(settings, autostart=True)})["ok"], "save_settings")
        entry = os.path.join(ctx["env"]["XDG_CONFIG_HOME"], "autostart", "com.korvane.desktop.desktop")
        wait_until(lambda: os.path.exists(entry), "the autostart entry to be written")
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        check(f"Exec={program}\n" in text, f"the entry does not start {program}:\n{text}")
        check(envelope(d, "save_settings", {"settings": dict(settings, autostart=False)})["ok"], "save_settings")
    finally:
        d.end()
        wait_until(lambda: not program_on_bus(), "the driven program to end", timeout=LONG)


SNI_HOST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sni_host.py")
SYSTEM_PYTHON = "/usr/bin/python3"  # the one python3-gi belongs to
TRAY_MENU = [("show", "打开 / 搜索", "focus-search"), ("today", "查看今日汇总", "show-summary"),
             ("reminders", "任务提醒", "show-reminders"), ("settings", "设置", "show-settings"),
             ("about", "关于", "show-about")]


def sni(*args):
    return subprocess.run([SYSTEM_PYTHON, SNI_HOST, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          check=True, timeout=SHORT).stdout.decode()


def name_has_owner(name):
    answer = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                             "--object-path", "/org/freedesktop/DBus", "--method",
                             "org.freedesktop.DBus.NameHasOwner", name],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=SHORT)
    return b"true" in answer.stdout


def test_tray_through_a_status_notifier_host(ctx):
    check(not program_on_bus(), "another instance is still running")
    env = fresh_home(ctx, "sni-home")
    env["KORVANE_LOG"] = "debug"
    items = os.path.join(ctx["work"], "sni-items.jsonl")
    with open(os.path.join(ctx["work"], "sni-host.err"), "wb") as err:
        host = subprocess.Popen([SYSTEM_PYTHON, SNI_HOST, "serve", items], env=env, stdout=subprocess.DEVNULL,
                                stderr=err)
    try:
        wait_until(lambda: name_has_owner("org.kde.StatusNotifierWatcher"), "the host to own the watcher name")
        with Started(ctx, env, "sni") as program:
            wait_until(lambda: "the page is ready" in program.log(), "the page to say it is ready", timeout=LONG)
            wait_until(window_visible, "the first run's window", timeout=LONG)

            def registered():
                try:
                    with open(items, encoding="utf-8") as f:
                        return [json.loads(line) for line in f if line.strip()]
                except OSError:
                    return None
            item = wait_until(registered, "the tray icon to register with the host")[0]
            where = (item["service"], item["path"])
            entries = [e for e in json.loads(sni("menu", *where)) if e["visible"]]  # what a host shows
            labels = [e["label"] for e in entries if e["type"] != "separator"]
            check(labels == [label for _, label, _ in TRAY_MENU] + ["退出"], f"menu {entries}")
            check(len(entries) == 7 and entries[5]["type"] == "separator", f"menu {entries}")

            def reached(event):
                return program.log().count(f"event {event} reached the page")

            # The middle click toggles the window, as the hot-key does.
            sni("activate", *where)
            wait_until(lambda: not window_visible(), "the middle click to hide the window")
            shown = reached("focus-search")
            sni("activate", *where)
            wait_until(window_visible, "the middle click to show the window")
            wait_until(lambda: reached("focus-search") > shown, "focus-search after the middle click")
            # Each item shows the window with its view.
            by_label = {e["label"]: e["id"] for e in entries}
            for _, label, event in TRAY_MENU:
                sni("activate", *where)
                wait_until(lambda: not window_visible(), f"the window to hide before {label}")
                before = reached(event)
                sni("click", *where, str(by_label[label]))
                wait_until(window_visible, f"{label} to show the window")
                wait_until(lambda: reached(event) > before, f"{event} after {label}")
            sni("click", *where, str(by_label["退出"]))
            check(program.process.wait(timeout=LONG) == 0, "退出 did not end the program with 0")
    finally:
        end_process(host)


TESTS = [
    test_page_comes_back_after_its_web_process_dies,
    test_one_instance_per_data_folder_without_a_session_bus,
    test_unusable_runtime_folder_does_not_stop_start_up,
    test_position_on_a_removed_monitor_is_not_restored,
    test_window_resized_from_its_edges_under_a_window_manager,
    test_tray_through_a_status_notifier_host,
    test_autostart_entry_names_the_program_after_it_was_replaced,
]
