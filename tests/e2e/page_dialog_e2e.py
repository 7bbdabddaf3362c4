"""The page's script dialogs and the controls that GTK draws for it, in the real window under a
window manager: deleting a reminder asks in the program's own dialog (titled like the window,
transient for it, "取消" / "确定"); the reminder form's date keeps its year and an open select
list follows the page's theme; an unchecked box is empty. WebKit draws these itself, so only the
real window shows them. One running program, driven through WebKitWebDriver; run by run_all.py.
"""
import os
import subprocess
import time

from harness import (LONG, SHORT, activate_action, check, envelope, main_window_id, openbox, value_of, wait_until,
                     window_manager_running, window_visible)
from startup_e2e import absolute_geometry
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


def drawn_colours(picture, points):
    """The (r, g, b) drawn at each (x, y) of `points` in the picture."""
    text = ";".join(",".join(f"%[fx:int(255*p{{{int(x)},{int(y)}}}.{c})]" for c in "rgb") for x, y in points)
    shown = subprocess.run(["convert", picture, "-format", text, "info:"], stdout=subprocess.PIPE, check=True,
                           timeout=LONG).stdout.decode()
    return [tuple(int(v) for v in point.split(",")) for point in shown.split(";")]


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
    with openbox(ctx["env"], ctx["work"], "openbox-dialog.err"):
        return body()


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
        inside = drawn_colours(picture, [box])[0]
        behind = [int(v) for v in page[page.index("(") + 1:page.index(")")].split(",")[:3]]
        check(max(abs(a - b) for a, b in zip(inside, behind)) <= 24,
              f"{theme}: an unchecked box is filled with rgb{tuple(inside)} on rgb{tuple(behind)}")
        click_text(d, "button", "返回分类浏览")
    back_to_compact(d)


def open_settings(d):
    click_text(d, "button", "设置")
    wait_until(lambda: d.find(".settings-form select[name=theme]"), "the settings page")


def reminder_form_of_kind(kind):
    def reach(d):
        click_text(d, ".tree-item", "新建任务")
        wait_until(lambda: d.find(".reminder-form select[name=kind]"), "the reminder form")
        d.run("""const s = document.querySelector('.reminder-form select[name=kind]');
                 s.value = arguments[0];
                 s.dispatchEvent(new Event('change', {bubbles: true}));""", kind)
        wait_until(lambda: d.find(".reminder-form input[name=timeOfDay]"), f"the {kind} reminder's time")
    return reach


def open_entry_fields(d):
    click_text(d, ".tree-item", "全部条目")
    user_click(d, wait_until(lambda: d.find(".main-area .result-item"), "an entry in the list"))
    click_text(d, ".detail button", "查看更多")
    wait_until(lambda: d.find(".detail .detail-category"), "the entry's category")


# Each view with selects, how to reach it from the browse view, and the text field it holds.
VIEWS_WITH_SELECTS = [
    ("settings", open_settings, "input[name=model]"),
    ("reminder-once", reminder_form_of_kind("once"), "input[name=title]"),
    ("reminder-weekly", reminder_form_of_kind("weekly"), "input[name=title]"),
    ("entry-detail", open_entry_fields, ".detail-tags"),
]

LOOK_OF = """
    const rgb = (c) => c.match(/[\\d.]+/g).slice(0, 3).map(Number);
    const look = (e) => {
        const r = e.getBoundingClientRect(), s = getComputedStyle(e);
        const px = (name) => parseFloat(s[name]);
        const left = r.x + px('borderLeftWidth') + px('paddingLeft');
        const right = r.right - px('borderRightWidth') - px('paddingRight');
        const top = r.y + px('borderTopWidth');
        const middle = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
        return {name: e.name || e.className || e.type, x: r.x, y: r.y, height: r.height,
                background: rgb(s.backgroundColor), border: rgb(s.borderLeftColor), shown: middle === e,
                text: [left, top, right - left, r.bottom - px('borderBottomWidth') - top]};
    };"""

ONE_LINE_FIELDS = LOOK_OF + """
    const [fieldCss] = arguments;
    const all = [...document.querySelectorAll('select, input:not([type=checkbox])')];
    return [look(document.querySelector(fieldCss)), all.map(look)];"""

# Scrolls to the select and writes its shown text into the text field, whose own text it keeps.
SELECT_AND_FIELD_WITH_ITS_TEXT = LOOK_OF + """
    const [i, fieldCss] = arguments;
    const select = document.querySelectorAll('select')[i], field = document.querySelector(fieldCss);
    select.scrollIntoView({block: 'center'});
    field.dataset.e2eKept = field.value;
    field.value = select.selectedOptions[0].textContent;
    return [look(select), look(field)];"""

FIELD_TEXT_BACK = """
    const field = document.querySelector(arguments[0]);
    field.value = field.dataset.e2eKept;
    delete field.dataset.e2eKept;"""


def ink_rows(picture, box, background):
    """The first and last rows, from the box's top, where anything but `background` is drawn in the
    box (x, y, width, height); None when nothing is."""
    x, y, width, height = (int(v) for v in box)
    shown = subprocess.run(["convert", picture, "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "txt:-"],
                           stdout=subprocess.PIPE, check=True, timeout=LONG).stdout.decode()
    rows = []
    for line in shown.splitlines()[1:]:
        place, colour = line.split(":", 1)
        rgb = [int(float(v)) for v in colour[colour.index("(") + 1:colour.index(")")].split(",")[:3]]
        if max(abs(a - b) for a, b in zip(rgb, background)) > 60:
            rows.append(int(place.split(",")[1]))
    return (min(rows), max(rows)) if rows else None


def fields_unlike_the_text_field(d, ctx, view, theme, field_css):
    """How the view's one-line fields differ from its text field: every field as tall (a select or a
    time beside another field in a row); each select drawn in the window in the text field's
    background and edge colours (the engine may paint its own look over what the style asks for), and
    its text at the height the text field shows the same text at, where both are in sight."""
    d.run("document.activeElement && document.activeElement.blur();")
    subprocess.run(["xdotool", "mousemove", "0", "0"], check=True, timeout=SHORT)  # nothing hovered
    field, others = d.run(ONE_LINE_FIELDS, field_css)
    faults = [f"{theme} {view}: {other['name']} {other['height']:g}px tall, text field {field['height']:g}px"
              for other in others if abs(other["height"] - field["height"]) > 0.5]
    folder = screenshot_folder(ctx)
    os.makedirs(folder, exist_ok=True)
    for i in range(d.run("return document.querySelectorAll('select').length;")):
        select, field = d.run(SELECT_AND_FIELD_WITH_ITS_TEXT, i, field_css)
        time.sleep(0.6)  # the frame after scrolling
        picture = grab(main_window_id(), os.path.join(folder, f"selects-{view}-{theme}-{i}.png"))
        ctx.setdefault("screenshots", []).append(picture)
        d.run(FIELD_TEXT_BACK, field_css)
        where = f"{theme} {view}: select {select['name']}"
        middle = select["y"] + select["height"] / 2
        inside, edge = drawn_colours(picture, [(select["x"] + 4, middle), (select["x"], middle)])
        for part, drawn, wanted in (("background", inside, field["background"]), ("edge", edge, field["border"])):
            if max(abs(a - b) for a, b in zip(drawn, wanted)) > 8:
                faults.append(f"{where} {part} drawn rgb{drawn}, a text field's rgb{tuple(wanted)}")
        if field["shown"]:
            rows = [ink_rows(picture, f["text"], f["background"]) for f in (select, field)]
            if not rows[0] or not rows[1] or max(abs(a - b) for a, b in zip(*rows)) > 1:
                faults.append(f"{where} shows its text on rows {rows[0]}, the text field on rows {rows[1]}")
    return faults


def test_selects_drawn_as_the_text_fields_beside_them(ctx):
    """WebKit may draw a select with the desktop theme's own button over the page's style: every
    select of the settings page, the reminder form and the entry's fields looks like the text field
    in the same form, at the window's smallest size, in both themes."""
    d = ctx["driver"]
    envelope(d, "add_entry", {"content": "下拉框外观测试条目"})  # an entry whose fields to open
    faults = []
    for theme in ("light", "dark"):
        show_full_mode(d, theme)
        value_of(d, "plugin:window|set_size", {"width": 720, "height": 500, "unit": "logical"})
        wait_until(lambda: d.run("return [innerWidth, innerHeight];") == [720, 500], "the smallest size")
        for view, reach, field_css in VIEWS_WITH_SELECTS:
            if d.find(".settings-form select[name=theme]"):
                click_text(d, "button", "返回分类浏览")
            reach(d)
            faults += fields_unlike_the_text_field(d, ctx, view, theme, field_css)
    check(not faults, "; ".join(faults))
    back_to_compact(d)


TESTS = [
    test_deleting_a_reminder_asks_in_the_programs_own_dialog,
    test_reminder_form_controls_in_the_real_window,
    test_an_unchecked_box_looks_empty_in_the_real_window,
    test_selects_drawn_as_the_text_fields_beside_them,
]
