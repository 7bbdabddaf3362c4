"""The page's script dialogs and the controls that GTK draws for it, in the real window under a
window manager: deleting a reminder asks in the program's own dialog (titled like the window,
transient for it, "取消" / "确定"); the reminder form's date keeps its year and an open select
list follows the page's theme; an unchecked box is empty. WebKit draws these itself, so only the
real window shows them. One running program, driven through WebKitWebDriver; run by run_all.py.
"""
import os
import subprocess
import time

from harness import (LONG, SHORT, activate_action, check, main_window_id, value_of, wait_until,
                     window_visible)
from startup_e2e import absolute_geometry, window_manager_running
from user_e2e import click_text, dismiss_cards, screenshot_folder, user_click


def x_windows():
    """Ids of every window the X server has below the root, as "0x…" texts."""
    tree = subprocess.run(["xwininfo", "-root", "-children", "-int"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=SHORT).stdout.decode()
    return [line.split()[0] for line in tree.splitlines() if line.strip().split(" ")[0].isdigit()]


def named_windows(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=SHORT)
    return found.stdout.decode().split()


def x_property(window, name):
    return subprocess.run(["xprop", "-id", window, name], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          timeout=SHORT).stdout.decode()


def grab(window, path):
    subprocess.run(["import", "-window", window, path], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=LONG)
    return path


def mean_brightness(path):
    """0 (black) .. 1 (white): the mean of the picture's grey levels."""
    shown = subprocess.run(["convert", path, "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"],
                           stdout=subprocess.PIPE, check=True, timeout=LONG).stdout.decode()
    return float(shown)


def click_at_element(d, css):
    """A real pointer click (xdotool) in the middle of the first element matching `css`: what a
    person does, and nothing waits on the page while a dialog it opens is up."""
    rect = d.run("""
        const e = document.querySelector(arguments[0]);
        if (!e) return null;
        e.scrollIntoView({block: 'nearest'});
        const r = e.getBoundingClientRect();
        return [r.x + r.width / 2, r.y + r.height / 2, window.devicePixelRatio];""", css)
    check(rect, f"nothing to click at {css}")
    origin = absolute_geometry(main_window_id())
    x0, y0 = origin["x"], origin["y"]
    x, y, scale = rect
    subprocess.run(["xdotool", "mousemove", "--sync", str(int(x0 + x * scale)), str(int(y0 + y * scale)), "click", "1"],
                   check=True, timeout=SHORT)


def show_full_mode(d, theme):
    """The window shown in full mode, in `theme` chosen and saved on the settings page."""
    activate_action("show")
    wait_until(window_visible, "the window to show")
    dismiss_cards(d)
    if not d.find(".browse-view") and not d.find(".settings-form"):
        user_click(d, '.header button[title="最大化（分类浏览）"]')
        wait_until(lambda: d.find(".browse-view"), "the browse view")
    if d.run("return document.documentElement.dataset.theme;") != theme:
        if not d.find(".settings-form"):
            click_text(d, "button", "设置")
        wait_until(lambda: d.find(".settings-form select[name=theme]"), "the settings page")
        d.run("""const s = document.querySelector('select[name=theme]');
                 s.value = arguments[0];
                 s.dispatchEvent(new Event('change', {bubbles: true}));""", theme)
        click_text(d, "button", "保存设置")
        wait_until(lambda: d.run("return document.documentElement.dataset.theme;") == theme,
                   f"the page in the {theme} theme")
    if d.find(".settings-form"):
        click_text(d, "button", "返回分类浏览")
    wait_until(lambda: d.find(".browse-view"), "the browse view")


def back_to_compact(d):
    user_click(d, '.header button[title="还原（精简搜索）"]')
    wait_until(lambda: d.find(".search-input"), "the search view")


def with_window_manager(ctx, body):
    if window_manager_running():
        return body()
    with open(os.path.join(ctx["work"], "openbox-dialog.err"), "wb") as err:
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=ctx["env"], stdout=subprocess.DEVNULL, stderr=err)
    try:
        wait_until(window_manager_running, "openbox to manage the screen", timeout=LONG)
        return body()
    finally:
        wm.terminate()
        wm.wait(timeout=SHORT)
        # The root keeps the ended manager's mark; later tests would take it for a running one.
        subprocess.run(["xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=SHORT)


def test_deleting_a_reminder_asks_in_the_programs_own_dialog(ctx):
    d = ctx["driver"]
    title = "对话框测试提醒"
    reminder = value_of(d, "add_reminder", {"title": title, "note": "", "kind": "daily", "timeOfDay": "03:17",
                                            "weekday": None, "fireDate": None})

    def listed():
        return any(r["id"] == reminder["id"] for r in value_of(d, "list_reminders"))

    def open_detail():
        click_text(d, ".tree-item", "循环任务")
        click_text(d, ".main-area .result-item", title)
        wait_until(lambda: d.find(".reminder-head .delete"), "the reminder's detail")

    def ask(answer_key):
        main = main_window_id()
        click_at_element(d, ".reminder-head .delete")
        dialogs = wait_until(lambda: [w for w in named_windows("栖语匣") if int(w) != int(main)],
                             "a dialog window titled 栖语匣")
        check(len(dialogs) == 1, f"dialogs {dialogs}")
        dialog = dialogs[0]
        transient = x_property(dialog, "WM_TRANSIENT_FOR")
        check(f"{int(main):#x}" in transient, f"the dialog is not transient for the window: {transient!r}")
        kind = x_property(dialog, "_NET_WM_WINDOW_TYPE")
        check("_NET_WM_WINDOW_TYPE_DIALOG" in kind, f"window type {kind!r}")
        folder = screenshot_folder(ctx)
        os.makedirs(folder, exist_ok=True)
        picture = grab(dialog, os.path.join(folder, f"dialog-delete-reminder-{answer_key.lower()}.png"))
        ctx.setdefault("screenshots", []).append(picture)
        # The box holds the focus (the window manager gives it to the new transient); the key answers it.
        wait_until(lambda: subprocess.run(["xdotool", "getwindowfocus"], stdout=subprocess.PIPE,
                                          timeout=SHORT).stdout.decode().strip() == str(int(dialog)),
                   "the dialog to have the keyboard focus")
        subprocess.run(["xdotool", "key", answer_key], check=True, timeout=SHORT)
        wait_until(lambda: not [w for w in named_windows("栖语匣") if int(w) != int(main)], "the dialog to close")

    def body():
        show_full_mode(d, "light")
        open_detail()
        # Esc declines: the reminder stays, and so does its detail.
        ask("Escape")
        check(listed(), "declining deleted the reminder")
        check(d.find(".reminder-head .delete"), "declining left the detail")
        # Enter takes the default answer, 确定: the page deletes it.
        ask("Return")
        wait_until(lambda: not listed(), "the reminder to be deleted")
        wait_until(lambda: d.run("return document.querySelector('.toast')?.textContent;") == "提醒已删除",
                   "the toast 提醒已删除")

    with_window_manager(ctx, body)


def test_reminder_form_controls_in_the_real_window(ctx):
    """WebKit lays out and draws these itself: the date keeps its year, and the open list of a
    select (a GTK popup) takes the page's theme."""
    d = ctx["driver"]

    def body():
        for theme, dark in (("dark", True), ("light", False)):
            show_full_mode(d, theme)
            value_of(d, "plugin:window|set_size", {"width": 760, "height": 560, "unit": "logical"})
            wait_until(lambda: d.run("return innerWidth;") == 760, "the default width")
            click_text(d, ".tree-item", "新建任务")
            wait_until(lambda: d.find(".reminder-form select[name=kind]"), "the reminder form")
            widths = d.run("""
                const c = document.querySelector('.reminder-form input[type=date]');
                const shown = c.getBoundingClientRect().width;
                c.style.flex = 'none';
                c.style.width = 'max-content';
                const natural = c.getBoundingClientRect().width;
                c.style.flex = c.style.width = '';
                return [shown, natural];""")
            check(widths[0] >= widths[1] - 1, f"{theme}: the date field is {widths[0]}px wide, its text needs {widths[1]}px")
            before = set(x_windows())
            click_at_element(d, ".reminder-form select[name=kind]")
            popup = wait_until(lambda: [w for w in x_windows() if w not in before and
                                        "IsViewable" in subprocess.run(["xwininfo", "-id", w], stdout=subprocess.PIPE,
                                                                       timeout=SHORT).stdout.decode()],
                               "the select's list to open")[0]
            time.sleep(0.5)  # the list's first frame
            folder = screenshot_folder(ctx)
            os.makedirs(folder, exist_ok=True)
            picture = grab(popup, os.path.join(folder, f"select-list-{theme}.png"))
            ctx.setdefault("screenshots", []).append(picture)
            brightness = mean_brightness(picture)
            subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=SHORT)
            check((brightness < 0.5) == dark, f"the {theme} page's select list has brightness {brightness:.2f}")

    with_window_manager(ctx, body)


def test_an_unchecked_box_looks_empty_in_the_real_window(ctx):
    d = ctx["driver"]
    for theme in ("light", "dark"):
        show_full_mode(d, theme)
        click_text(d, "button", "设置")
        wait_until(lambda: d.find(".settings-form input[name=autostart]"), "the settings page")
        box, page = d.run("""
            const c = document.querySelector('input[name=autostart]');
            c.checked = false;
            c.scrollIntoView({block: 'center'});
            const r = c.getBoundingClientRect();
            return [[r.x + r.width / 2, r.y + r.height / 2], getComputedStyle(document.body).backgroundColor];""")
        time.sleep(0.6)  # the frame after scrolling
        folder = screenshot_folder(ctx)
        os.makedirs(folder, exist_ok=True)
        picture = grab(main_window_id(), os.path.join(folder, f"settings-check-boxes-{theme}.png"))
        shown = subprocess.run(["convert", picture, "-format", f"%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]",
                                "-crop", f"1x1+{int(box[0])}+{int(box[1])}", "info:"],
                               stdout=subprocess.PIPE, check=True, timeout=LONG).stdout.decode()
        inside = [int(v) for v in shown.split(",")]
        behind = [int(v) for v in page[page.index("(") + 1:page.index(")")].split(",")[:3]]
        check(max(abs(a - b) for a, b in zip(inside, behind)) <= 24,
              f"{theme}: an unchecked box is filled with rgb{tuple(inside)} on rgb{tuple(behind)}")
        click_text(d, "button", "返回分类浏览")
    back_to_compact(d)


TESTS = [
    test_deleting_a_reminder_asks_in_the_programs_own_dialog,
    test_reminder_form_controls_in_the_real_window,
    test_an_unchecked_box_looks_empty_in_the_real_window,
]
