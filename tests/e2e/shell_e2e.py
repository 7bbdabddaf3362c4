"""The desktop shell as the program's first run on a fresh home meets it: the embedded page, the
command bridge, events, the window, single instance, hot-key, tray actions, auto-start, navigation
lock, clipboard and quitting. One running program, driven through WebKitWebDriver; run by run_all.py.
"""
import json
import os
import re
import socket
import subprocess
import threading
import time

from harness import (LONG, SHORT, Failure, activate_action, check, envelope, envelope_of_text, main_window_id,
                     program_on_bus, record_events, seen_events, wait_until, window_visible)


# ---------------------------------------------------------------------------------------------
# The tests, in the order they run: they share one running program.

def test_page_loads_from_embedded_assets(ctx):
    d = ctx["driver"]
    state = wait_until(lambda: d.run("""
        const app = document.querySelector('#app');
        if (!app || app.children.length === 0) return null;
        return {url: location.href, title: document.title, lang: document.documentElement.lang,
                sheets: Array.from(document.styleSheets).map(s => [s.href, s.cssRules.length]),
                modules: Array.from(document.scripts).filter(s => s.type === 'module').map(s => s.src)};
    """), "the page's script to fill #app", timeout=LONG)
    check(state["url"].startswith("korvane://localhost/"), f"page address {state['url']}")
    check(state["title"] == "栖语匣", f"title {state['title']!r}")
    check(state["lang"] == "zh-CN", f"lang {state['lang']!r}")
    check(any(href and href.startswith("korvane://localhost/assets/") and href.endswith(".css") and rules > 0
              for href, rules in state["sheets"]), f"style sheet not applied: {state['sheets']}")
    check(len(state["modules"]) == 1 and state["modules"][0].endswith(".js"), f"scripts {state['modules']}")
    # The document names the folders this run really uses (its private XDG_DATA_HOME; no Documents
    # folder is configured, so summaries go below the home folder).
    folders = d.run("""
        const meta = (n) => document.querySelector(`meta[name="${n}"]`)?.content ?? null;
        return [meta('korvane-data-dir'), meta('korvane-summary-dir')];
    """)
    expected = [os.path.join(ctx["env"]["XDG_DATA_HOME"], "com.korvane.desktop"),
                os.path.join(ctx["env"]["HOME"], "Korvane")]
    check(folders == expected, f"folders in the document {folders}, expected {expected}")
    # Record every event the page receives from here on, still passing it to the page.
    record_events(d)


def test_command_round_trip(ctx):
    d = ctx["driver"]
    check(envelope(d, "ping") == {"ok": True, "value": "pong"}, "ping did not answer pong")
    failed = envelope(d, "fail")
    check(failed == {"ok": False, "error": "失败：示例"}, f"error envelope {failed}")
    unknown = envelope(d, "no_such_command", {"x": 1})
    check(unknown == {"ok": False, "error": "Command no_such_command not found"}, f"unknown {unknown}")
    refused = envelope(d, "plugin:window|set_title", {"title": "x"})
    check(refused == {"ok": False, "error": "Command plugin:window|set_title not allowed by ACL"},
          f"ungranted key {refused}")
    check(envelope(d, "plugin:app|version") == {"ok": True, "value": "1.0.0"}, "version")
    bad = envelope_of_text(d, "not json")
    check(bad["ok"] is False and bad["error"].startswith("invalid command message"), f"bad message {bad}")
    lone = json.loads(d.run_async("""
        const done = arguments[0];
        const text = '{"cmd":"ping","args":{"t":"' + String.fromCharCode(0xD800) + '"}}';
        window.webkit.messageHandlers.korvane.postMessage(text).then(done, e => done(String(e)));"""))
    check(lone == {"ok": False, "error": "invalid command message: the text holds a lone UTF-16 surrogate "
                                         "(not valid Unicode)"}, f"lone surrogate {lone}")
    found = envelope(d, "search", {"query": "ab\u0000cd"})
    check(found["ok"], f"search with U+0000: {found}")
    copied = envelope(d, "copy_text", {"text": "before\u0000after"})
    check(copied == {"ok": False, "error": "the text holds the character U+0000, which the clipboard cannot carry"},
          f"copy_text with U+0000: {copied}")


def test_events_reach_the_page_unaltered(ctx):
    d = ctx["driver"]
    payload = {"quote": "\"'`</script>${x}\\", "text": "栖语 ✓", "n": [1, None]}
    check(envelope(d, "emit", {"name": "sample-event", "payload": payload})["ok"], "emit refused")
    got = wait_until(lambda: [e for e in seen_events(d) if e[0] == "sample-event"], "the sample event")
    check(json.loads(got[0][1]) == payload, f"payload arrived as {got[0][1]!r}")


def test_window_geometry(ctx):
    d = ctx["driver"]
    size = envelope(d, "plugin:window|inner_size")["value"]
    check(size == {"width": 760, "height": 560}, f"initial size {size}")
    envelope(d, "plugin:window|set_size", {"width": 600, "height": 400, "unit": "logical"})
    wait_until(lambda: envelope(d, "plugin:window|inner_size")["value"] == {"width": 720, "height": 500},
               "the size to stop at the minimum 720 x 500")
    envelope(d, "plugin:window|set_size", {"width": 760, "height": 560, "unit": "physical"})
    wait_until(lambda: envelope(d, "plugin:window|inner_size")["value"] == {"width": 760, "height": 560},
               "the size to come back")
    # Positions far off every screen are brought onto the (one, 1280 x 800) screen.
    for far, corner in ((1e12, {"x": 1280 - 760, "y": 800 - 560}), (-1e12, {"x": 0, "y": 0})):
        check(envelope(d, "plugin:window|set_position", {"x": far, "y": far})["ok"], f"set_position {far}")
        wait_until(lambda: envelope(d, "plugin:window|outer_position")["value"] == corner,
                   f"set_position {far} to put the window at {corner}")
    envelope(d, "plugin:window|center")


def test_first_run_shows_the_window(ctx):
    d = ctx["driver"]
    data = os.path.join(ctx["env"]["XDG_DATA_HOME"], "com.korvane.desktop")
    wait_until(lambda: os.path.exists(os.path.join(data, "settings.json")), "settings.json with the defaults")
    check(os.path.exists(os.path.join(data, "korvane.db")), "no database in the data folder")
    wait_until(window_visible, "the first run to show the window")
    settings = envelope(d, "get_settings")
    check(settings["ok"] and settings["value"].get("hotkey") == "ctrl+alt+space", f"get_settings {settings}")


def test_window_class_is_the_one_the_desktop_entry_names(ctx):
    # Docks and task bars tie a window to its desktop entry through WM_CLASS and StartupWMClass.
    template = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake",
                            "com.korvane.desktop.desktop.in")
    with open(template, encoding="utf-8") as f:
        named = [line.split("=", 1)[1] for line in f.read().splitlines() if line.startswith("StartupWMClass=")]
    window = wait_until(main_window_id, "the window")
    shown = subprocess.run(["xprop", "-id", window, "WM_CLASS"], capture_output=True, text=True, check=True,
                           timeout=SHORT).stdout
    instance_and_class = re.findall(r'"([^"]*)"', shown)
    check(len(named) == 1 and len(instance_and_class) == 2 and instance_and_class[1] == named[0],
          f"window {shown.strip()!r}, desktop entry StartupWMClass {named}")


def test_second_launch_shows_the_first(ctx):
    d = ctx["driver"]
    envelope(d, "plugin:window|hide")
    wait_until(lambda: not window_visible(), "the page's hide to hide the window")
    before = len(seen_events(d))
    with open(os.path.join(ctx["work"], "second-launch.out"), "wb") as out, \
            open(os.path.join(ctx["work"], "second-launch.err"), "wb") as err:
        second = subprocess.run([ctx["binary"]], env=ctx["env"], stdout=out, stderr=err, timeout=LONG)
    check(second.returncode == 0, f"second launch exited with {second.returncode}")
    wait_until(window_visible, "the first instance's window to show")
    wait_until(lambda: ["focus-search", "null"] in seen_events(d)[before:], "focus-search after the second launch")


def test_hotkey_toggles_the_window(ctx):
    d = ctx["driver"]
    check(window_visible(), "the window should be visible before the hot-key test")
    subprocess.run(["xdotool", "key", "ctrl+alt+space"], check=True, timeout=SHORT)
    wait_until(lambda: not window_visible(), "the hot-key to hide the window")
    # The page's timers rest while the document is hidden: a hidden window must read as hidden.
    wait_until(lambda: d.run("return document.visibilityState") == "hidden", "the page to see itself hidden")
    before = len(seen_events(d))
    subprocess.run(["xdotool", "key", "ctrl+alt+space"], check=True, timeout=SHORT)
    wait_until(window_visible, "the hot-key to show the window")
    wait_until(lambda: d.run("return document.visibilityState") == "visible", "the page to see itself shown")
    wait_until(lambda: ["focus-search", "null"] in seen_events(d)[before:], "focus-search after the hot-key")


def test_tray_menu_actions(ctx):
    d = ctx["driver"]
    envelope(d, "plugin:window|hide")
    wait_until(lambda: not window_visible(), "the page's hide to hide the window")
    before = len(seen_events(d))
    activate_action("today")
    wait_until(window_visible, "the menu item to show the window")
    wait_until(lambda: ["show-summary", "null"] in seen_events(d)[before:], "show-summary")
    # What the icon's secondary activation runs: a toggle, like the hot-key.
    activate_action("toggle-main")
    wait_until(lambda: not window_visible(), "the icon's toggle to hide the window")
    activate_action("toggle-main")
    wait_until(window_visible, "the icon's toggle to show the window")


def test_settings_switch_autostart_and_hotkey(ctx):
    d = ctx["driver"]
    entry = os.path.join(ctx["env"]["XDG_CONFIG_HOME"], "autostart", "com.korvane.desktop.desktop")
    settings = envelope(d, "get_settings")["value"]
    check(not os.path.exists(entry), "an autostart entry exists before it was switched on")
    saved = envelope(d, "save_settings", {"settings": dict(settings, autostart=True)})
    check(saved["ok"], f"save_settings with autostart: {saved}")
    # The registration follows the saved settings in the background.
    wait_until(lambda: os.path.exists(entry), "the autostart entry to be written")
    with open(entry, encoding="utf-8") as f:
        text = f.read()
    check(f"Exec={ctx['binary']}\n" in text, f"the entry does not start the program:\n{text}")
    unparsable = envelope(d, "save_settings", {"settings": dict(settings, hotkey="ctrl+nokey")})
    check(not unparsable["ok"] and unparsable["error"].startswith("快捷键解析失败: "), f"bad hot-key {unparsable}")
    saved = envelope(d, "save_settings", {"settings": dict(settings, autostart=False)})
    check(saved["ok"], f"save_settings without autostart: {saved}")
    wait_until(lambda: not os.path.exists(entry), "the autostart entry to be removed")
    # The hot-key registered again by the save still works.
    visible = window_visible()
    subprocess.run(["xdotool", "key", "ctrl+alt+space"], check=True, timeout=SHORT)
    wait_until(lambda: window_visible() != visible, "the re-registered hot-key to toggle the window")
    if not window_visible():
        subprocess.run(["xdotool", "key", "ctrl+alt+space"], check=True, timeout=SHORT)
        wait_until(window_visible, "the hot-key to show the window again")


def test_only_web_addresses_are_opened(ctx):
    d = ctx["driver"]
    for url in ("file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/"):
        answer = envelope(d, "open_url", {"url": url})
        check(not answer["ok"], f"open_url accepted {url}")


def page_answers(d):
    """True once a (re)loaded page has filled #app; a page still loading may refuse the driver."""
    try:
        return d.run("const a = document.querySelector('#app'); return !!a && a.children.length > 0;")
    except Failure:
        return False


def run_in_frame(d, index, script):
    """Runs `script` inside the page's frame number `index`, as a script of that frame would."""
    d.call("POST", f"/session/{d.session}/frame", {"id": index})
    try:
        return d.run_async(script)
    finally:
        d.call("POST", f"/session/{d.session}/frame", {"id": None})


FRAME_CALLS = """
const done = arguments[0];
try {
  window.webkit.messageHandlers.korvane.postMessage(JSON.stringify({cmd: 'add_entry', args: {content: 'from a frame'}}))
    .then(r => done('reply:' + r), e => done('rejected:' + e));
} catch (e) { done('threw:' + e); }
setTimeout(() => done('no answer'), 5000);
"""


def test_only_the_programs_top_document_may_call(ctx):
    d = ctx["driver"]
    # Frames made by page script: a sandboxed one (origin "null") and one of the page's own origin.
    # (The page's policy lets no frame load anything, so they hold empty documents; the driver runs
    # in them what a script of theirs would.)
    d.run("""
        const sandboxed = document.createElement('iframe');
        sandboxed.id = 'e2e-sandboxed';
        sandboxed.setAttribute('sandbox', 'allow-scripts');
        const plain = document.createElement('iframe');
        plain.id = 'e2e-plain';
        document.body.append(sandboxed, plain);
        return true;""")
    time.sleep(1)
    frames = d.run("return Array.from(document.querySelectorAll('iframe')).map(f => f.id);")
    for frame in ("e2e-sandboxed", "e2e-plain"):
        outcome = run_in_frame(d, frames.index(frame), FRAME_CALLS)
        check(outcome.startswith("threw:"), f"{frame} reached the bridge: {outcome}")
    d.run("document.querySelectorAll('#e2e-sandboxed, #e2e-plain').forEach(f => f.remove()); return 1;")
    hits = envelope(d, "search", {"query": "from a frame"})
    check(hits["ok"] and hits["value"] == [], f"a frame's entry was stored: {hits}")
    # The main frame leaves for an empty document: the page comes back, and so does the bridge.
    d.run("window.__e2eLeft = true; setTimeout(() => { location.href = 'about:blank'; }, 0); return 1;")
    wait_until(lambda: page_answers(d) and d.run("return window.__e2eLeft ? '' : location.href;").startswith(
        "korvane://localhost/"), "a new page to come after the main frame left it", timeout=LONG)
    check(envelope(d, "ping")["ok"], "the bridge did not come back with the page")
    record_events(d)


class RequestCounter:
    """A listener on 127.0.0.1 that only counts the connections made to it."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.count = 0
        self.running = True
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while self.running:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                continue
            self.count += 1
            conn.close()

    def stop(self):
        self.running = False
        self.thread.join()
        self.sock.close()


def test_page_policy_allows_only_the_programs_own_files(ctx):
    d = ctx["driver"]
    counter = RequestCounter()
    try:
        outcome = d.run_async("""
            const [port, done] = arguments;
            const base = 'http://127.0.0.1:' + port;
            const seen = [];
            document.addEventListener('securitypolicyviolation', e => seen.push(e.violatedDirective));
            const results = {};
            const img = new Promise(r => { const i = new Image(); i.onload = () => r('loaded');
                                           i.onerror = () => r('blocked'); i.src = base + '/x.png'; });
            const got = fetch(base + '/x').then(() => 'fetched', () => 'blocked');
            const inline = document.createElement('script');
            inline.textContent = 'window.__e2eInline = 1;';
            document.body.append(inline);
            let evaluated = 'blocked';
            try { new Function('return 1')(); evaluated = 'ran'; } catch (e) {}
            Promise.all([img, got]).then(([i, f]) => setTimeout(() => done({
                img: i, fetch: f, inline: window.__e2eInline === 1 ? 'ran' : 'blocked', evaluated,
                violations: seen}), 300));
        """, counter.port)
        time.sleep(0.5)
    finally:
        counter.stop()
    check(outcome["img"] == "blocked" and outcome["fetch"] == "blocked", f"the page reached out: {outcome}")
    check(outcome["inline"] == "blocked" and outcome["evaluated"] == "blocked", f"inline script ran: {outcome}")
    check(counter.count == 0, f"{counter.count} connections reached 127.0.0.1:{counter.port}")
    check({"img-src", "connect-src", "script-src"} <= set(outcome["violations"]),
          f"violations reported: {outcome['violations']}")


def test_foreign_documents_cannot_call(ctx):
    d = ctx["driver"]
    # A frame holding a foreign document tries to call a command.
    outcome = d.run_async("""
        const done = arguments[0];
        const caller = "<script>try { window.webkit.messageHandlers.korvane" +
          ".postMessage(JSON.stringify({cmd: 'ping', args: {}}))" +
          ".then(r => parent.postMessage('reply:' + r, '*'), e => parent.postMessage('rejected:' + e, '*'));" +
          "} catch (e) { parent.postMessage('threw:' + e, '*'); }</scr" + "ipt>";
        window.addEventListener('message', e => done(String(e.data)));
        const frame = document.createElement('iframe');
        frame.src = 'data:text/html,' + encodeURIComponent(caller);
        document.body.appendChild(frame);
        setTimeout(() => done('no answer'), 5000);
    """)
    check("pong" not in outcome, f"a foreign frame ran a command: {outcome}")
    # The page itself tries to leave for a foreign document.
    d.run("setTimeout(() => { location.href = 'data:text/html,<title>away</title>'; }, 0); return 1;")
    time.sleep(2)
    check(d.run("return location.href;").startswith("korvane://localhost/"), "the view left the program's origin")
    check(envelope(d, "ping")["ok"], "the page lost its bridge after the refused navigation")


def test_clipboard_read_through_the_program(ctx):
    d = ctx["driver"]
    text = "剪贴板 e2e ✓ \"quoted\"\nsecond line"
    with open(os.path.join(ctx["work"], "xclip.err"), "wb") as err:
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), check=True,
                       stdout=subprocess.DEVNULL, stderr=err, timeout=SHORT)
    got = envelope(d, "read_clipboard")
    check(got == {"ok": True, "value": text}, f"read {got}")
    written = "写入 ✓"
    check(envelope(d, "write_clipboard", {"text": written})["ok"], "write refused")
    read_back = subprocess.run(["xclip", "-selection", "clipboard", "-o"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, timeout=SHORT).stdout.decode()
    check(read_back == written, f"xclip read {read_back!r}")


def test_quit_exits_zero(ctx):
    # Runs the program directly (not through the driver) so that its exit status can be seen.
    ctx["driver"].end()
    wait_until(lambda: not program_on_bus(), "the driven program to end", timeout=LONG)
    env = dict(ctx["env"])
    env.pop("KORVANE_AUTOMATION", None)
    with open(os.path.join(ctx["work"], "direct.out"), "wb") as out, \
            open(os.path.join(ctx["work"], "direct.err"), "wb") as err:
        program = subprocess.Popen([ctx["binary"]], env=env, stdout=out, stderr=err)
        try:
            wait_until(program_on_bus, "the program to own its bus name", timeout=LONG)
            activate_action("quit")
            status = program.wait(timeout=LONG)
        finally:
            if program.poll() is None:
                program.kill()
    check(status == 0, f"quit ended the program with status {status}")


TESTS = [
    test_page_loads_from_embedded_assets,
    test_command_round_trip,
    test_events_reach_the_page_unaltered,
    test_window_geometry,
    test_first_run_shows_the_window,
    test_window_class_is_the_one_the_desktop_entry_names,
    test_second_launch_shows_the_first,
    test_hotkey_toggles_the_window,
    test_tray_menu_actions,
    test_settings_switch_autostart_and_hotkey,
    test_only_web_addresses_are_opened,
    test_foreign_documents_cannot_call,
    test_only_the_programs_top_document_may_call,
    test_page_policy_allows_only_the_programs_own_files,
    test_clipboard_read_through_the_program,
    test_quit_exits_zero,
]
