"""Shared pieces of the end-to-end tests: waiting, the WebDriver client, the command bridge as the
page uses it, and the X11 and D-Bus probes. Standard library only."""
import base64
import contextlib
import json
import os
import shlex
import socket
import subprocess
import time
import urllib.error
import urllib.request

TITLE_PATTERN = "^栖语匣$"
LONG = 60     # seconds: anything that starts processes or loads the page
SHORT = 20    # seconds: anything that only waits for the running program

# Every HTTP call of the harness goes to 127.0.0.1: never through a proxy, whatever the environment says.
_opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(probe, what, timeout=SHORT, interval=0.2):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = probe()
        if last:
            return last
        time.sleep(interval)
    raise Failure(f"timed out waiting for {what} (last: {last!r})")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    """The few WebDriver calls the tests need."""

    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def call(self, method, path, body=None, timeout=LONG):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with _opener.open(request, timeout=timeout) as answer:
                return json.loads(answer.read().decode() or "{}").get("value")
        except urllib.error.HTTPError as e:
            raise Failure(f"{method} {path}: HTTP {e.code}: {e.read().decode(errors='replace')[:500]}")

    def ready(self):
        try:
            return self.call("GET", "/status", timeout=5).get("ready", False)
        except Exception:
            return False

    def start(self, binary):
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": []}}}}
        value = self.call("POST", "/session", caps, timeout=120)
        self.session = value["sessionId"]
        self.call("POST", f"/session/{self.session}/timeouts", {"script": LONG * 1000})

    def run(self, script, *args):
        return self.call("POST", f"/session/{self.session}/execute/sync",
                         {"script": script, "args": list(args)})

    def run_async(self, script, *args):
        return self.call("POST", f"/session/{self.session}/execute/async",
                         {"script": script, "args": list(args)})

    def find(self, css):
        """The WebDriver reference of the first element matching `css`, or None."""
        try:
            found = self.call("POST", f"/session/{self.session}/element",
                              {"using": "css selector", "value": css})
        except Failure:
            return None
        return next(iter(found.values())) if found else None

    def click(self, element):
        self.call("POST", f"/session/{self.session}/element/{element}/click", {})

    def clear(self, element):
        self.call("POST", f"/session/{self.session}/element/{element}/clear", {})

    def send_keys(self, element, text):
        self.call("POST", f"/session/{self.session}/element/{element}/value", {"text": text})

    def press_key(self, key):
        """One key pressed and released through the session's input, to whatever has the focus."""
        self.key_strokes([key_down(key), key_up(key)])

    def key_strokes(self, strokes):
        """Key downs and ups (key_down, key_up, chord, typed) sent in one go, to whatever has the focus."""
        self.call("POST", f"/session/{self.session}/actions", {"actions": [{
            "type": "key", "id": "keyboard", "actions": strokes}]})
        self.call("DELETE", f"/session/{self.session}/actions")

    def screenshot(self, path):
        data = self.call("GET", f"/session/{self.session}/screenshot")
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def end(self):
        if self.session:
            try:
                self.call("DELETE", f"/session/{self.session}", timeout=SHORT)
            finally:
                self.session = None


ESCAPE = "\ue00c"
ENTER = "\ue007"
CONTROL = "\ue009"


def key_down(key):
    return {"type": "keyDown", "value": key}


def key_up(key):
    return {"type": "keyUp", "value": key}


def chord(modifier, key):
    """`key` pressed while `modifier` is held."""
    return [key_down(modifier), key_down(key), key_up(key), key_up(modifier)]


def typed(text):
    return [stroke for ch in text for stroke in (key_down(ch), key_up(ch))]

INVOKE = """
const [cmd, args, done] = arguments;
window.webkit.messageHandlers.korvane.postMessage(JSON.stringify({cmd, args}))
  .then(reply => done({reply}), e => done({thrown: String(e)}));
"""


def invoke(driver, cmd, args=None):
    """The raw answer text of one command, as the page receives it."""
    answer = driver.run_async(INVOKE, cmd, args or {})
    check("reply" in answer, f"{cmd}: the message was not answered: {answer}")
    return answer["reply"]


def envelope(driver, cmd, args=None):
    text = invoke(driver, cmd, args)
    check(isinstance(text, str), f"{cmd}: the answer is not a text: {text!r}")
    return json.loads(text)


def value_of(driver, cmd, args=None):
    """The value of a command that must succeed."""
    answer = envelope(driver, cmd, args)
    check(answer.get("ok") is True, f"{cmd} {json.dumps(args, ensure_ascii=False)} failed: {answer}")
    return answer.get("value")


NOTES_HOLDING = """
const [marker, done] = arguments;
window.webkit.messageHandlers.korvane.postMessage(JSON.stringify(
    {cmd: 'list_entries_filtered', args: {query: marker, limit: 10}}))
  .then(reply => {
    const answer = JSON.parse(reply);
    done(answer.ok ? answer.value.entries.map(e => [e.rawContent.length, e.rawContent.slice(0, 40)])
                   : answer.error);
  }, e => done(String(e)));
"""


def notes_holding(driver, marker):
    """[length, first 40 characters] of every entry holding `marker`, newest first (or the error text).
    Only the two numbers come back: the notes themselves can be megabytes."""
    return driver.run_async(NOTES_HOLDING, marker)


def envelope_of_text(driver, text):
    answer = driver.run_async("""
        const [text, done] = arguments;
        window.webkit.messageHandlers.korvane.postMessage(text).then(r => done(r), e => done(String(e)));
    """, text)
    return json.loads(answer)


def wait_for_page(driver):
    """Waits for the page to fill #app, then records every event it receives from there on."""
    wait_until(lambda: driver.run(
        "const a = document.querySelector('#app'); return !!a && a.children.length > 0;"),
        "the page's script to fill #app", timeout=LONG)
    record_events(driver)
    record_cards(driver)


def record_events(driver):
    driver.run("""
        if (window.__seenEvents) return true;
        const pageEntry = window.__korvaneEvent;
        window.__seenEvents = [];
        window.__korvaneEvent = (name, payload) => {
          window.__seenEvents.push([name, payload]);
          return pageEntry ? pageEntry(name, payload) : undefined;
        };
        return true;""")


def record_cards(driver):
    """Keeps every alert card the page shows, so that a card closed early is still known."""
    driver.run("""
        if (window.__seenCards) return true;
        window.__seenCards = [];
        const look = () => {
          const c = document.querySelector('.alert-card');
          if (!c) { window.__lastCard = ''; return; }
          const card = {heading: c.querySelector('.alert-heading')?.textContent ?? '',
                        title: c.querySelector('.alert-title')?.textContent ?? '',
                        note: c.querySelector('.alert-note')?.textContent ?? ''};
          const key = JSON.stringify(card);
          if (key !== window.__lastCard) { window.__lastCard = key; window.__seenCards.push(card); }
        };
        new MutationObserver(look).observe(document.body, {childList: true, subtree: true, characterData: true});
        return true;""")


def seen_cards(driver):
    return driver.run("return window.__seenCards || [];")


def seen_events(driver):
    return driver.run("return window.__seenEvents || [];")


def main_window_id():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", TITLE_PATTERN],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=SHORT)
    ids = found.stdout.split()
    return ids[0].decode() if found.returncode == 0 and ids else None


def window_visible():
    return main_window_id() is not None


def window_geometry():
    """{x, y, width, height} of the visible main window as X sees it, or None."""
    window = main_window_id()
    if window is None:
        return None
    shown = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=SHORT)
    values = dict(line.split("=", 1) for line in shown.stdout.decode().split() if "=" in line)
    try:
        return {k.lower(): int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")}
    except (KeyError, ValueError):
        return None


def press_x_key(keys):
    subprocess.run(["xdotool", "key", keys], check=True, timeout=SHORT)


def put_on_clipboard(text, work):
    """Makes xclip own the CLIPBOARD selection with `text` (it stays behind serving it)."""
    with open(os.path.join(work, "xclip.err"), "ab") as err:
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), check=True,
                       stdout=subprocess.DEVNULL, stderr=err, timeout=SHORT)


def activate_action(name):
    subprocess.run(["gdbus", "call", "--session", "--dest", "com.korvane.desktop",
                    "--object-path", "/com/korvane/desktop", "--method",
                    "org.gtk.Actions.Activate", name, "[]", "{}"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=SHORT)


def program_on_bus():
    answer = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                             "--object-path", "/org/freedesktop/DBus", "--method",
                             "org.freedesktop.DBus.NameHasOwner", "com.korvane.desktop"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=SHORT)
    return b"true" in answer.stdout


def private_home(work):
    """This environment with a fresh home of its own under `work` (XDG folders inside it)."""
    home = os.path.join(work, "home")
    env = dict(os.environ)
    for name, sub in (("HOME", ""), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                      ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
        path = os.path.join(home, sub)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[name] = path
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    return env


def data_folder(ctx):
    return os.path.join(ctx["env"]["XDG_DATA_HOME"], "com.korvane.desktop")


def end_process(process):
    """Asks a process the tests started to end, then makes it end."""
    if process.poll() is None:
        process.terminate()
    try:
        process.wait(timeout=SHORT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def descendants(pid):
    """(pid, command name) of every process below `pid`."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append((int(entry), name))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child[0])
    return found


def window_manager_running():
    """True while a window manager runs: the root names its check window, and that window exists (the
    root keeps the name after the manager has gone)."""
    shown = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=SHORT).stdout.decode()
    if "window id" not in shown:
        return False
    window = shown.rsplit("#", 1)[-1].strip()
    return subprocess.run(["xprop", "-id", window, "_NET_WM_NAME"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=SHORT).returncode == 0


@contextlib.contextmanager
def openbox(env, work, log_name):
    """openbox manages the screen for the time of the block (most phases run without one).

    It counts as started once its start-up command has run, not when it names its check window: a
    window mapped in between, while openbox still takes the screen over, can stay unmapped and
    unmanaged (seen in about half of the tries that showed a window at that moment)."""
    check(not window_manager_running(), "a window manager already runs")
    started = os.path.join(work, "openbox-started")
    if os.path.exists(started):
        os.remove(started)
    with open(os.path.join(work, log_name), "ab") as err:
        wm = subprocess.Popen(["openbox", "--sm-disable", "--startup", f"touch {shlex.quote(started)}"], env=env,
                              stdout=subprocess.DEVNULL, stderr=err)
    try:
        wait_until(lambda: os.path.exists(started) and window_manager_running(), "openbox to manage the screen",
                   timeout=LONG)
        yield wm
    finally:
        end_process(wm)
        # The root keeps the ended manager's marks; later tests would take them for a running one.
        subprocess.run(["xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK", "-remove", "_NET_SUPPORTED"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=SHORT)
        wait_until(lambda: not window_manager_running(), "openbox to end")
