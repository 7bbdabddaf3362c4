"""Alert cards in the real window: reminders that fall due while the user types in another program come
forward and stay until the user closes them, and a command holding half of an emoji is refused with
words that name it. Run by run_all.py.
"""
import contextlib
import datetime
import os
import subprocess
import threading
import time

from harness import (LONG, SHORT, check, end_process, main_window_id, openbox, press_x_key, seen_cards, value_of,
                     wait_until, window_visible)

TYPING_TARGET = os.path.join(os.path.dirname(os.path.abspath(__file__)), "typing_target.py")
SYSTEM_PYTHON = "/usr/bin/python3"  # the one python3-gi belongs to
PASS_PERIOD = 30  # seconds between two passes of the reminder loop
LONE_SURROGATE = "invalid command message: the text holds a lone UTF-16 surrogate (not valid Unicode)"


@contextlib.contextmanager
def window_manager(ctx):
    """openbox manages the screen for the time of the block (the other phases run without one)."""
    with openbox(ctx["env"], ctx["work"], "card-openbox.err"):
        yield


def x_window(name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=SHORT)
    ids = found.stdout.split()
    return ids[0].decode() if found.returncode == 0 and ids else None


def active_window():
    found = subprocess.run(["xdotool", "getactivewindow"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           timeout=SHORT)
    return found.stdout.decode().strip() or None


class Typist:
    """Types letters, spaces and Enter, burst after burst, into whatever window has the focus."""

    BURST = "typing on e2e words\n"

    def __init__(self):
        self.bursts = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self._stop.is_set():
            subprocess.run(["xdotool", "type", "--delay", "40", self.BURST], check=True, timeout=SHORT)
            self.bursts += 1

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=SHORT)


def card_state(d):
    return d.run("""
        const text = (sel) => document.querySelector(sel)?.textContent ?? null;
        return {title: text('.alert-title'), button: text('.alert-btn'),
                box: document.querySelector('.search-input')?.value ?? null};""")


def pointer_click(d, css):
    """A click of the real pointer on the element: X moves the pointer over the window first, and the
    page says where it saw it, which gives the page's place inside the X window."""
    window = main_window_id()
    check(window, "the window is not shown")
    d.run("""
        window.__e2ePointer = null;
        addEventListener('mousemove', (e) => { window.__e2ePointer = [e.clientX, e.clientY]; },
                         {once: true, capture: true});""")
    for x in (30, 40):
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(x)], check=True, timeout=SHORT)
    seen = wait_until(lambda: d.run("return window.__e2ePointer;"), "the page to see the pointer")
    scale = d.run("return window.devicePixelRatio;") or 1
    x, y = d.run("""
        const r = document.querySelector(arguments[0]).getBoundingClientRect();
        return [r.x + r.width / 2, r.y + r.height / 2];""", css)
    to_x = round(40 - seen[0] * scale + x * scale)
    to_y = round(40 - seen[1] * scale + y * scale)
    subprocess.run(["xdotool", "mousemove", "--window", window, str(to_x), str(to_y), "click", "1"], check=True,
                   timeout=SHORT)


def test_reminders_due_while_typing_elsewhere_keep_their_cards(ctx):
    d = ctx["driver"]
    box_before = card_state(d)["box"]
    # The program waits in the tray; the user types in another program.
    value_of(d, "plugin:window|hide")
    wait_until(lambda: not window_visible(), "the window to hide")
    typed_file = os.path.join(ctx["work"], "typing_target.txt")
    with window_manager(ctx), open(os.path.join(ctx["work"], "typing_target.err"), "ab") as err:
        target = subprocess.Popen([SYSTEM_PYTHON, TYPING_TARGET, typed_file], stdout=subprocess.DEVNULL, stderr=err)
        try:
            type_while_reminders_fall_due(d, typed_file, box_before)
        finally:
            end_process(target)


def type_while_reminders_fall_due(d, typed_file, box_before):
    typist = None
    try:
        target_window = wait_until(lambda: x_window("^e2e typing target$"), "the typing target's window", timeout=LONG)
        subprocess.run(["xdotool", "windowactivate", "--sync", target_window], check=True, timeout=SHORT)
        wait_until(lambda: active_window() == target_window, "the typing target to take the focus")

        # Two once-reminders due in the same minute, added as the page adds them.
        now = datetime.datetime.now()
        due = (now + datetime.timedelta(minutes=1)).replace(second=0, microsecond=0)
        if (due - now).total_seconds() < 5:
            due += datetime.timedelta(minutes=1)
        titles = ["卡片 e2e 第一条", "卡片 e2e 第二条"]
        for title in titles:
            value_of(d, "add_reminder", {"title": title, "note": "打字时到期", "kind": "once",
                                         "timeOfDay": due.strftime("%H:%M"), "fireDate": due.date().isoformat()})
        # Typing starts a little before they fall due and goes on through the loop's pass.
        time.sleep(max(0.0, (due - datetime.datetime.now()).total_seconds() - 2))
        typist = Typist().start()
        shown = lambda: [c["title"] for c in seen_cards(d) if c["title"] in titles]  # noqa: E731
        wait_until(lambda: titles[0] in shown(), "the first reminder's card", timeout=PASS_PERIOD + LONG, interval=0.5)
        wait_until(lambda: (lambda w: w is not None and active_window() == w)(main_window_id()),
                   "the program's window to take the focus")
        bursts = typist.bursts
        wait_until(lambda: typist.bursts >= bursts + 3, "three more bursts of typing into the window")
        typist.stop()

        with open(typed_file, encoding="utf-8") as f:
            check("typing on e2e words" in f.read(), "the typing before the reminders never reached the other program")
        state = card_state(d)
        check(state == {"title": titles[0], "button": "知道了（还有 1 条）", "box": box_before},
              f"after typing into the window that came forward: {state}; cards seen {seen_cards(d)}")
        check(active_window() == main_window_id(), "the window lost the focus")

        # The user's own click closes the first card, Esc the second.
        pointer_click(d, ".alert-btn")
        wait_until(lambda: card_state(d)["title"] == titles[1], "the click to close the first card")
        press_x_key("Escape")
        wait_until(lambda: card_state(d)["title"] is None, "Esc to close the second card")
        check(window_visible(), "closing the cards hid the window")
        check(card_state(d)["box"] == box_before, "the search box changed behind the cards")
    finally:
        if typist:
            typist.stop()


def test_half_of_an_emoji_in_a_command_is_named(ctx):
    """The page writes its commands with JSON.stringify, which escapes half of a pair as \\ud83d: the text
    reaches the native side well formed, and the refusal must still name the half pair."""
    d = ctx["driver"]
    answer = d.run_async("""
        const done = arguments[0];
        const half = '😀'.slice(0, 1);
        const hit = {docType: 'entry', docId: '1', title: 'x'.repeat(39) + half, content: 'c', category: '',
                     tags: '', source: 'manual', createdAt: '2025-03-07 09:05:01', rank: 0};
        window.webkit.messageHandlers.korvane.postMessage(JSON.stringify({cmd: 'ai_answer', args: {query: 'q', hits: [hit]}}))
          .then((reply) => done(JSON.parse(reply)), (e) => done(String(e)));""")
    check(answer == {"ok": False, "error": LONE_SURROGATE}, f"answer {answer}")


TESTS = [test_half_of_an_emoji_in_a_command_is_named, test_reminders_due_while_typing_elsewhere_keep_their_cards]
