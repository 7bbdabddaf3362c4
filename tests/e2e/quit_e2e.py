"""Quitting while the page's writes are still queued: the tray's quit, SIGTERM, and the X display
going away (the end of the session) each let the writes already sent finish before the process
ends. Each test sends an 8 MiB note and a short one behind it, ends the program at once, starts it
again and finds both notes stored. Run by run_all.py."""
import os
import re
import signal
import subprocess
import uuid

from harness import (LONG, SHORT, Driver, activate_action, check, end_process, free_port, notes_holding,
                     program_on_bus, wait_for_page, wait_until)

BIG = 8 * 1024 * 1024

# The notes are posted without waiting for them; the window-state call behind them is answered at
# once on the window's thread, and the program takes the page's messages in the order they were
# posted, so its answer means that both notes have been taken.
QUEUE_NOTES = """
const [marker, size, done] = arguments;
const post = (cmd, args) => window.webkit.messageHandlers.korvane.postMessage(JSON.stringify({cmd, args}));
post('add_entry', {content: marker + ' big ' + 'x'.repeat(size)});
post('add_entry', {content: marker + ' short'});
post('get_window_state', {}).then(reply => done(JSON.parse(reply).ok === true), e => done(String(e)));
"""

def queue_notes(driver):
    marker = "quitmark" + uuid.uuid4().hex[:12]
    check(driver.run_async(QUEUE_NOTES, marker, BIG) is True, "the notes were not taken")
    return marker


def end_session(driver):
    """The driver's session of a program that has ended by itself."""
    try:
        driver.end()
    except Exception:  # the program is gone: the driver may say so
        pass


def restart_and_check(ctx, marker):
    d = ctx["driver"]
    end_session(d)
    d.start(ctx["binary"])
    wait_for_page(d)
    stored = notes_holding(d, marker)
    big_head = f"{marker} big " + "x" * (40 - len(marker) - 5)
    expected = [[len(marker) + 5 + BIG, big_head], [len(marker) + 6, f"{marker} short"]]
    check(isinstance(stored, list) and sorted(stored) == sorted(expected), f"stored after the restart: {stored}")


def program_pid():
    answer = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                             "--object-path", "/org/freedesktop/DBus", "--method",
                             "org.freedesktop.DBus.GetConnectionUnixProcessID", "com.korvane.desktop"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=SHORT, check=True)
    return int(re.search(r"uint32 (\d+)", answer.stdout.decode()).group(1))


def test_quit_from_the_tray_keeps_the_notes_queued(ctx):
    marker = queue_notes(ctx["driver"])
    activate_action("quit")
    wait_until(lambda: not program_on_bus(), "the program to end after quit", timeout=LONG)
    restart_and_check(ctx, marker)


def test_sigterm_keeps_the_notes_queued(ctx):
    pid = program_pid()
    marker = queue_notes(ctx["driver"])
    os.kill(pid, signal.SIGTERM)
    wait_until(lambda: not program_on_bus(), "the program to end after SIGTERM", timeout=LONG)
    restart_and_check(ctx, marker)


class OwnDisplay:
    """A display of its own, and a WebKitWebDriver whose programs open it."""

    def __init__(self, ctx):
        self.ctx = ctx
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], pass_fds=(write_end,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        check(number.isdigit(), "the display did not start")
        env = dict(ctx["env"], DISPLAY=f":{number}")
        port = free_port()
        self.out = open(os.path.join(ctx["work"], "own-display-driver.err"), "wb")
        self.webdriver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=env,
                                          stdout=self.out, stderr=self.out)
        self.driver = Driver(port)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        end_session(self.driver)
        end_process(self.webdriver)
        end_process(self.xvfb)
        self.out.close()


def test_losing_the_display_keeps_the_notes_queued(ctx):
    # The program of this phase gives way to one on a display that the test can take away.
    end_session(ctx["driver"])
    wait_until(lambda: not program_on_bus(), "the driven program to end", timeout=LONG)
    with OwnDisplay(ctx) as display:
        wait_until(display.driver.ready, "the second WebKitWebDriver to listen", timeout=LONG)
        display.driver.start(ctx["binary"])
        wait_for_page(display.driver)
        marker = queue_notes(display.driver)
        display.xvfb.terminate()
        wait_until(lambda: not program_on_bus(), "the program to end with its display", timeout=LONG)
    restart_and_check(ctx, marker)


TESTS = [
    test_quit_from_the_tray_keeps_the_notes_queued,
    test_sigterm_keeps_the_notes_queued,
    test_losing_the_display_keeps_the_notes_queued,
]
