#!/usr/bin/env python3
"""End-to-end tests of the korvane program, run inside a virtual X display and a private D-Bus
session (tests/e2e/run.sh sets both up). One WebKitWebDriver serves every run of the program:
each phase below starts the program in a new session (so the later phases see a restart of the
same private home), drives its own view and ends it. Standard library only.

    run_all.py <korvane binary> <folder for logs and the private home>

The last line printed is "N passed, N failed"; the exit status is 1 when anything failed.
"""
import os
import subprocess
import sys
import time
import traceback

import card_e2e
import context_menu_e2e
import keys_e2e
import large_note_e2e
import page_dialog_e2e
import quit_e2e
import shell_e2e
import startup_e2e
import tray_clipboard_e2e
import user_e2e
from fake_chat import FakeChat
from harness import LONG, Driver, end_process, free_port, private_home, program_on_bus, wait_for_page, wait_until

PROXY_VARIABLES = ("http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                   "FTP_PROXY", "ALL_PROXY")

# (what the program meets, prepare before it starts, whether it runs under the driver, tests)
PHASES = [
    ("first run on a fresh home", None, True, shell_e2e.TESTS),
    ("with the chat service", user_e2e.write_settings, True, user_e2e.WITH_CHAT_SERVICE),
    ("after a restart", None, True, user_e2e.AFTER_RESTART),
    ("the page's dialogs and popups", None, True, page_dialog_e2e.TESTS + context_menu_e2e.TESTS),
    ("large notes: typing on while one is stored, quitting with writes queued", None, True,
     large_note_e2e.TESTS + quit_e2e.TESTS),
    ("alert cards while the user types elsewhere", None, True, card_e2e.TESTS),
    ("start-up failures", None, False, user_e2e.WITHOUT_SESSION),
    ("unusual desktops", None, False, startup_e2e.TESTS),
    ("keys under a window manager", None, False, keys_e2e.TESTS),
    ("quick copies and a legacy tray", None, False, tray_clipboard_e2e.TESTS),
]


def private_environment(work):
    env = private_home(work)
    for name in PROXY_VARIABLES:
        env.pop(name, None)
    env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1,localhost"
    env.update({"KORVANE_AUTOMATION": "1", "KORVANE_LOG": "debug", "KORVANE_LOG_STYLE": "never",
                "NO_AT_BRIDGE": "1"})
    return env


class Criticals:
    """GLib's critical lines ("Gtk-CRITICAL **", "Gdk-CRITICAL **", ...) that the programs of a phase
    wrote to their error logs in the work folder (the driven program's go to driver.err): each is a
    fault, whatever the phase's tests saw."""

    def __init__(self, work):
        self.work = work
        self.seen = self.sizes()

    def sizes(self):
        return {name: os.path.getsize(os.path.join(self.work, name)) for name in os.listdir(self.work)
                if name.endswith(".err") and name != "harness.err"}

    def new_lines(self):
        found = []
        now = self.sizes()
        for name, size in sorted(now.items()):
            start = self.seen.get(name, 0)
            if size < start:  # written anew
                start = 0
            with open(os.path.join(self.work, name), "rb") as f:
                f.seek(start)
                text = f.read().decode("utf-8", errors="replace")
            found += [f"{name}: {line}" for line in text.splitlines() if "-CRITICAL" in line]
        self.seen = now
        return found


def end_program(driver):
    try:
        driver.end()
    finally:
        wait_until(lambda: not program_on_bus(), "the program to end", timeout=LONG)


def main():
    binary, work = sys.argv[1], sys.argv[2]
    env = private_environment(work)
    fake = FakeChat().start()
    port = free_port()
    driver_out = open(os.path.join(work, "driver.out"), "wb")
    driver_err = open(os.path.join(work, "driver.err"), "wb")
    webdriver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=env,
                                 stdout=driver_out, stderr=driver_err)
    driver = Driver(port)
    ctx = {"binary": binary, "work": work, "env": env, "driver": driver, "fake": fake}
    passed = failed = 0
    began = time.monotonic()
    # While working on a few tests: KORVANE_E2E_ONLY=name,name runs the tests whose names hold one
    # of these (phases without any are left out).
    only = [part for part in os.environ.get("KORVANE_E2E_ONLY", "").split(",") if part]
    criticals = Criticals(work)
    try:
        wait_until(driver.ready, "WebKitWebDriver to listen", timeout=LONG)
        for name, prepare, driven, tests in PHASES:
            if only:
                tests = [t for t in tests if any(part in t.__name__ for part in only)]
                if not tests:
                    continue
            print(f"-- {name}", flush=True)
            try:
                if program_on_bus():
                    end_program(driver)
                if prepare:
                    prepare(ctx)
                if driven:
                    started = time.monotonic()
                    driver.start(binary)
                    wait_for_page(driver)
                    print(f"session started in {time.monotonic() - started:.2f} s", flush=True)
            except Exception as e:  # the phase's tests cannot run: each counts as failed
                failed += len(tests)
                print(f"FAIL {name}: set-up: {e} ({len(tests)} tests not run)", flush=True)
                traceback.print_exc(file=sys.stderr)
                continue
            for test in tests:
                try:
                    test(ctx)
                    passed += 1
                    print(f"PASS {test.__name__}", flush=True)
                except Exception as e:  # one failing test does not stop the others
                    failed += 1
                    print(f"FAIL {test.__name__}: {e}", flush=True)
                    traceback.print_exc(file=sys.stderr)
            if driven:
                try:
                    end_program(driver)
                except Exception as e:
                    failed += 1
                    print(f"FAIL {name}: ending the program: {e}", flush=True)
            critical_lines = criticals.new_lines()
            if critical_lines:
                failed += 1
                print(f"FAIL {name}: GLib criticals in the output: {critical_lines}", flush=True)
    except Exception as e:
        failed += 1
        print(f"FAIL set-up: {e}", flush=True)
        traceback.print_exc(file=sys.stderr)
    finally:
        try:
            driver.end()
        except Exception:
            pass
        end_process(webdriver)
        fake.stop()
    for path in ctx.get("screenshots", []):
        print(f"screenshot {path}", flush=True)
    print(f"run time {time.monotonic() - began:.0f} s", flush=True)
    print(f"{passed} passed, {failed} failed", flush=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
