"""The program as its user knows it, in the real window: clipboard capture, search in the page,
notes and their edits, the idle clean-up, the AI search fallback and answer, the daily summary,
reminders and alert cards, settings and window geometry across a restart, and a start-up that
cannot use its data folder. The AI work goes to fake_chat.FakeChat on 127.0.0.1. Run by run_all.py.
"""
import datetime
import json
import os
import shutil
import subprocess
import time

import fake_chat
from harness import (ESCAPE, LONG, SHORT, Failure, check, activate_action, data_folder, envelope,
                     main_window_id, press_x_key, program_on_bus, put_on_clipboard, seen_cards, seen_events,
                     value_of, wait_until, window_geometry, window_visible)

DUMMY_KEY = "sk-e2e-dummy-key-0123456789"
FRUIT = "kiwiorchard"
REMINDER_WAIT = 150   # seconds from adding a reminder due the next minute: the loop passes every 30 s
CLEAN_UP_WAIT = 90    # seconds: the idle loop waits 10 s between passes
# Screenshots go to the run's log folder; KORVANE_E2E_REFRESH_DOCS=1 refreshes the README's pictures
# in docs/ instead.
DOCS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs"))


def screenshot_folder(ctx):
    if os.environ.get("KORVANE_E2E_REFRESH_DOCS") == "1":
        return DOCS
    return os.path.join(ctx["work"], "screenshots")


def today():
    return datetime.date.today().isoformat()


def far_from_now():
    """An "HH:MM" twelve hours away, so that no scheduled summary starts during the run."""
    return (datetime.datetime.now() + datetime.timedelta(hours=12)).strftime("%H:%M")


def write_settings(ctx):
    """Before the program starts: the fake service, a dummy key, clean-up whenever idle, summaries
    into a folder of the private home."""
    folder = data_folder(ctx)
    os.makedirs(folder, exist_ok=True)
    ctx["markdown_dir"] = os.path.join(ctx["env"]["HOME"], "summaries")
    settings = {
        "apiKey": DUMMY_KEY,
        "baseUrl": ctx["fake"].base_url,
        "model": "e2e-model",
        "summaryTime": far_from_now(),
        "idleThresholdMin": 0,
        "markdownDir": ctx["markdown_dir"],
        "aiAnswerEnabled": True,
        "theme": "light",
        "weeklySummaryTime": far_from_now(),
    }
    with open(os.path.join(folder, "settings.json"), "w", encoding="utf-8") as f:
        json.dump(settings, f, ensure_ascii=False, indent=2)


# ---- the page ----------------------------------------------------------------------------------

def show_compact_search(d):
    """Brings the window forward the way the tray's "show" does; the page answers with its compact search."""
    activate_action("show")
    wait_until(window_visible, "the window to show")
    wait_until(lambda: d.find(".search-input"), "the search box")


def page_state(d):
    return d.run("""
        const text = (sel) => Array.from(document.querySelectorAll(sel)).map(e => e.textContent);
        const card = document.querySelector('.alert-card');
        return {
          hits: text('.result-item .result-preview'),
          marks: text('.result-item .mark'),
          titles: text('.result-item .result-title'),
          answer: text('.ai-answer').join('\\n'),
          empty: text('.empty').join(''),
          toast: text('.toast').join(''),
          card: card && {heading: card.querySelector('.alert-heading')?.textContent,
                         title: card.querySelector('.alert-title')?.textContent,
                         note: card.querySelector('.alert-note')?.textContent ?? ''},
          theme: document.documentElement.getAttribute('data-theme'),
          width: window.innerWidth, height: window.innerHeight,
        };""")


def type_search(d, query):
    box = wait_until(lambda: d.find(".search-input"), "the search box")
    d.clear(box)
    d.send_keys(box, query)
    check(d.run("return document.querySelector('.search-input').value;") == query, "the search box lost the text")


def search_in_page(d, query, expected):
    """Types `query` and waits for the hit list to show exactly the `expected` previews (in any order);
    an int asks only for that many hits, each holding the query."""
    type_search(d, query)

    def shown():
        state = page_state(d)
        if isinstance(expected, int):
            ok = len(state["hits"]) == expected and all(query.lower() in h.lower() for h in state["hits"])
        else:
            ok = sorted(state["hits"]) == sorted(expected)
        return state if ok and not state["empty"] else None
    return wait_until(shown, f"the hits {expected!r} for {query!r} in the page", timeout=SHORT)


def user_click(d, element_or_css):
    """A click on the page as the user makes it: alert cards that came up meanwhile are closed first
    (a reminder can fire at any time and cover the page)."""
    dismiss_cards(d)
    element = d.find(element_or_css) if element_or_css.startswith((".", "[", "button")) else element_or_css
    check(element, f"nothing to click at {element_or_css}")
    d.click(element)


def dismiss_cards(d):
    for _ in range(10):
        button = d.find(".alert-card .alert-btn")
        if not button:
            return
        d.click(button)
        time.sleep(0.2)
    raise Failure("alert cards keep coming")


def set_mode(d, compact):
    """Clicks the header's mode button and waits for the window to take the mode's size."""
    title = "最大化（分类浏览）" if compact is False else "还原（精简搜索）"
    button = wait_until(lambda: d.find(f'.header button[title="{title}"]'), f"the button {title}")
    before = window_geometry()
    user_click(d, button)
    wait_until(lambda: window_geometry() != before, "the window to change size with the mode")


def click_text(d, css, text):
    """Clicks (through WebDriver) the first element matching `css` whose text holds `text`."""
    def mark():
        return d.run("""
            const [css, text] = arguments;
            document.querySelectorAll('[data-e2e-pick]').forEach(e => e.removeAttribute('data-e2e-pick'));
            const el = Array.from(document.querySelectorAll(css)).find(e => e.textContent.includes(text));
            if (!el) return false;
            el.setAttribute('data-e2e-pick', '');
            return true;""", css, text)
    dismiss_cards(d)
    wait_until(mark, f"{css} with the text {text!r}")
    user_click(d, "[data-e2e-pick]")


def screenshot(d, ctx, name):
    """The real window as X shows it (the page's own rendering when the window cannot be grabbed)."""
    folder = screenshot_folder(ctx)
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    time.sleep(0.6)  # the last frame after a change may not be painted yet
    window = main_window_id()
    grabbed = None
    if window and shutil.which("import"):
        with open(os.path.join(ctx["work"], "import.err"), "ab") as err:
            grabbed = subprocess.run(["import", "-window", window, path], stdout=subprocess.DEVNULL,
                                     stderr=err, timeout=LONG).returncode
    if grabbed != 0:
        d.screenshot(path)
    check(os.path.getsize(path) > 1000, f"screenshot {path} is empty")
    ctx.setdefault("screenshots", []).append(path)


def entry_hits(d, query):
    return [h for h in value_of(d, "search", {"query": query, "limit": 50}) if h["docType"] == "entry"]


def copy_and_wait(d, ctx, text, probe_query):
    """Puts `text` on the clipboard and waits for the capture loop to store it; its id."""
    put_on_clipboard(text, ctx["work"])
    hit = wait_until(lambda: next((h for h in entry_hits(d, probe_query) if h["content"] == text), None),
                     f"the capture loop to store {text!r}", timeout=SHORT)
    return int(hit["docId"])


# ---- with the chat service -----------------------------------------------------------------------

def test_reminder_scheduled_for_the_next_minute(ctx):
    d = ctx["driver"]
    now = datetime.datetime.now()
    due = (now + datetime.timedelta(minutes=2 if now.second >= 50 else 1)).replace(second=0, microsecond=0)
    args = {"title": "喝水提醒 e2e", "note": "站起来走走", "kind": "once",
            "timeOfDay": due.strftime("%H:%M"), "fireDate": due.date().isoformat()}
    ctx["reminder_added"] = time.monotonic()
    reminder = value_of(d, "add_reminder", args)
    ctx["reminder"] = reminder
    check(reminder["enabled"] is True and reminder["kind"] == "once", f"reminder {reminder}")
    check(reminder["nextFireAt"] == due.strftime("%Y-%m-%d %H:%M:00"), f"next fire at {reminder['nextFireAt']}")
    listed = value_of(d, "list_reminders")
    check(any(r["id"] == reminder["id"] for r in listed), f"list_reminders lacks it: {listed}")


def test_clipboard_text_is_captured(ctx):
    d = ctx["driver"]
    text = "剪贴板捕获 e2e capturesample 第一段\n第二行"
    entry_id = copy_and_wait(d, ctx, text, "capturesample")
    entry = value_of(d, "get_entry", {"id": entry_id})
    check(entry["rawContent"] == text and entry["source"] == "clipboard", f"stored entry {entry}")
    check(entry["createdAt"].startswith(today()), f"created at {entry['createdAt']}")
    # The same text again on the same day is not stored twice.
    copy_and_wait(d, ctx, "something else entirely e2e", "something else entirely")
    put_on_clipboard(text, ctx["work"])
    wait_until(lambda: value_of(d, "read_clipboard") == text, "the text back on the clipboard")
    time.sleep(1.5)  # three polls of the capture loop
    check(len([h for h in entry_hits(d, "capturesample") if h["content"] == text]) == 1,
          "the same text was stored twice on one day")


def owner_log(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def test_password_manager_copies_are_passed_over(ctx):
    """An owner that offers x-kde-passwordManagerHint "secret" is asked for the hint and never for its
    text; any other value is captured, and once read, an unchanged clipboard is not asked again."""
    d = ctx["driver"]
    hint_target = "x-kde-passwordManagerHint"
    for hint, kept in (("secret", False), ("public", True)):
        text = f"e2e hinted copy hintprobe{hint} 口令"
        log = os.path.join(ctx["work"], f"owner-{hint}.log")
        with open(os.path.join(ctx["work"], "clipboard_owner.err"), "ab") as err:
            owner = subprocess.Popen([os.path.join(ctx["work"], "clipboard_owner"), log, text, hint],
                                     stdout=subprocess.DEVNULL, stderr=err)
        try:
            wait_until(lambda: "owner" in owner_log(log), f"the {hint} owner to hold the clipboard")
            wait_until(lambda: hint_target in owner_log(log), f"the program to ask the {hint} owner for the hint")
            if kept:
                copy_hit = wait_until(lambda: [h for h in entry_hits(d, f"hintprobe{hint}") if h["content"] == text],
                                      "the capture of a copy whose hint is not secret")
                check(len(copy_hit) == 1, f"stored {copy_hit}")
                time.sleep(3)  # six polls of the capture loop over an unchanged clipboard
                # A change reported while a read is under way may cost one more read, never one a pass.
                asked = owner_log(log)
                check(1 <= asked.count(hint_target) <= 2 and len(asked) <= 5,
                      f"an unchanged clipboard was asked again and again: {asked}")
            else:
                # Once the next copy is stored, the pass over the secret one has ended.
                copy_and_wait(d, ctx, f"after the secret {time.time()} hintmarker", "hintmarker")
                asked = owner_log(log)
                check(asked[:2] == ["owner", hint_target] and set(asked[2:]) <= {"lost"},
                      f"the secret owner was asked for {asked}")
                check(entry_hits(d, f"hintprobe{hint}") == [], "the secret text was stored")
        finally:
            if owner.poll() is None:
                owner.terminate()
            owner.wait(timeout=SHORT)


def test_search_in_the_page_highlights_hits(ctx):
    d = ctx["driver"]
    show_compact_search(d)
    first = f"猕猴桃果园 {FRUIT} 春季施肥计划"
    second = f"Notes on {FRUIT.upper()} harvest: pick in October"
    ctx["fruit_ids"] = [copy_and_wait(d, ctx, first, FRUIT), copy_and_wait(d, ctx, second, FRUIT)]
    state = search_in_page(d, FRUIT, [first, second])
    check(sorted(state["marks"]) == sorted([FRUIT, FRUIT.upper()]), f"highlighted {state['marks']}")
    check(all(t.startswith("剪贴板") for t in state["titles"]), f"hit titles without the clipboard badge {state['titles']}")
    # A word only one of them holds narrows the list to it.
    state = search_in_page(d, "October", [second])
    check(state["marks"] == ["October"], f"highlighted in the narrowed search {state['marks']}")


def test_quick_note_then_edit(ctx):
    d = ctx["driver"]
    show_compact_search(d)
    text = "灵感 quicknote 周末去果园买猕猴桃"
    box = wait_until(lambda: d.find(".note-input"), "the quick-note box")
    d.send_keys(box, text)
    save = wait_until(lambda: d.find(".manual-input button.primary:not([disabled])"), "the note's save button")
    user_click(d, save)
    wait_until(lambda: "已记入灵感" in page_state(d)["toast"], "the page to confirm the note")
    hit = wait_until(lambda: next((h for h in entry_hits(d, "quicknote") if h["content"] == text), None),
                     "the note in the search")
    note_id = int(hit["docId"])
    check(value_of(d, "get_entry", {"id": note_id})["source"] == "manual", "the note's source")
    check(value_of(d, "update_entry", {"id": note_id, "title": "  周末采购  ", "category": "待办",
                                       "tags": "买菜, 周末 ,,"}) is None, "update_entry value")
    entry = value_of(d, "get_entry", {"id": note_id})
    check((entry["title"], entry["category"], json.loads(entry["tags"])) == ("周末采购", "待办", ["买菜", "周末"]),
          f"edited note {entry}")
    ctx["note_id"] = note_id
    refused = envelope(d, "update_entry", {"id": note_id, "title": "x", "category": "不存在", "tags": ""})
    check(refused == {"ok": False, "error": "未知分类：不存在"}, f"unknown category {refused}")
    # The edit is found by search too.
    check(any(int(h["docId"]) == note_id for h in entry_hits(d, "周末采购")), "the new title is not searchable")


def test_ai_search_fallback_answers_in_the_page(ctx):
    d, fake = ctx["driver"], ctx["fake"]
    show_compact_search(d)
    query = "whereismyfruit"
    check(entry_hits(d, query) == [], "the fallback query has direct hits")
    before = len(fake.all())
    type_search(d, query)
    state = wait_until(lambda: (lambda s: s if fake.answer in s["answer"] else None)(page_state(d)),
                       "the AI answer in the page", timeout=LONG)
    check(len(state["hits"]) >= 2 and all(FRUIT in h.lower() for h in state["hits"]),
          f"the hits found by the AI terms {state['hits']}")
    new = fake.all()[before:]
    kinds = [r["kind"] for r in new if r["kind"] in ("terms", "answer")]
    check(kinds == ["terms", "answer"], f"AI requests in order {kinds}")
    terms = next(r for r in new if r["kind"] == "terms")
    answer = next(r for r in new if r["kind"] == "answer")
    check(terms["user"] == query, f"the terms request asked {terms['user']!r}")
    check(answer["user"].startswith(f"问题：{query}\n\n相关资料：\n") and FRUIT in answer["user"],
          f"the answer request's material {answer['user'][:300]!r}")


def test_chat_requests_are_well_formed(ctx):
    fake = ctx["fake"]
    requests = fake.all()
    check(requests, "the fake service received nothing")
    for r in requests:
        check(r["path"] == "/v1/chat/completions", f"request path {r['path']}")
        check(r["authorization"] == f"Bearer {DUMMY_KEY}", f"authorization {r['authorization']!r}")
        check(r["body"]["model"] == "e2e-model" and r["kind"] != "unknown", f"request {r['body']}")
        check((r["content_type"] or "").startswith("application/json"), f"content type {r['content_type']}")


def test_daily_summary_regenerated_and_written(ctx):
    d, fake = ctx["driver"], ctx["fake"]
    date = today()
    before = len(fake.all())
    summary = value_of(d, "rerun_summary", {"date": date})
    check(summary["date"] == date and summary["content"] == fake.daily, f"rerun_summary {summary}")
    path = summary["markdownPath"]
    check(os.path.dirname(os.path.abspath(path)) == os.path.abspath(ctx["markdown_dir"]),
          f"summary file {path} is not in {ctx['markdown_dir']}")
    with open(path, encoding="utf-8") as f:
        check(f.read().strip() == fake.daily.strip(), f"the file {path} holds other text")
    check(os.path.basename(path).startswith(date), f"summary file name {path}")
    stored = value_of(d, "get_summary", {"date": date})
    check(stored["content"] == fake.daily and stored["markdownPath"] == path, f"get_summary {stored}")
    check(any(s["date"] == date for s in value_of(d, "list_summaries")), "list_summaries lacks today")
    # The entries' one-line summaries went into the daily prompt.
    new = fake.all()[before:]
    briefs = [r for r in new if r["kind"] == "brief"]
    daily = [r for r in new if r["kind"] == "daily"]
    check(len(daily) == 1 and briefs, f"requests of the job {[r['kind'] for r in new]}")
    sent_ids = [item["id"] for item in json.loads(briefs[-1]["user"])]
    check(set(ctx.get("fruit_ids", [])) <= set(sent_ids), f"brief ids {sent_ids}")
    check(all(fake_chat.brief_text(i) in daily[0]["user"] for i in sent_ids), "the briefs are not in the daily prompt")
    events = seen_events(d)
    check([n for n, _ in events if n.startswith("summary-")][-2:] == ["summary-started", "summary-done"],
          f"summary events {[n for n, _ in events]}")
    card = {"heading": "🔔 每日汇总完成", "title": f"{date} 的汇总已生成", "note": ""}
    wait_until(lambda: card in seen_cards(d), "the summary's alert card in the page")
    dismiss_cards(d)
    bad = envelope(d, "rerun_summary", {"date": "yesterday"})
    check(bad["ok"] is False, f"rerun_summary took a bad key: {bad}")


def test_daily_summary_from_the_browse_view(ctx):
    d, fake = ctx["driver"], ctx["fake"]
    date = today()
    show_compact_search(d)
    dismiss_cards(d)
    set_mode(d, compact=False)
    fake.daily = "# 重新生成的汇总\n\n## 今日总览\n\n- 第二版：**kiwiorchard** 与快速笔记\n"
    before = len(fake.of_kind("daily"))
    button = wait_until(lambda: d.find('button.regenerate:not([disabled])'), "the regenerate button of today's summary")
    user_click(d, button)
    wait_until(lambda: "已重新生成" in page_state(d)["toast"], "the page to report the new summary", timeout=LONG)
    check(len(fake.of_kind("daily")) == before + 1, "the button did not ask the service for a new summary")
    dismiss_cards(d)
    click_text(d, ".tree-item", "每日汇总")
    click_text(d, ".result-item", f"每日汇总 {date}")
    shown = wait_until(lambda: d.run("""
        const c = document.querySelector('.summary-content');
        return c && {text: c.textContent, strong: Array.from(c.querySelectorAll('strong')).map(e => e.textContent),
                     headings: Array.from(c.querySelectorAll('h1,h2')).map(e => e.textContent)};"""),
        "the summary shown in the page")
    check(shown["headings"] == ["重新生成的汇总", "今日总览"] and shown["strong"] == ["kiwiorchard"],
          f"the rendered summary {shown}")
    stored = value_of(d, "get_summary", {"date": date})
    with open(stored["markdownPath"], encoding="utf-8") as f:
        check(f.read().strip() == fake.daily.strip(), "the summary file was not rewritten")
    set_mode(d, compact=True)


def test_idle_clean_up_fills_titles_and_categories(ctx):
    d, fake = ctx["driver"], ctx["fake"]
    text = "idlecleanup sample:   一段等待整理的剪贴板文字"
    entry_id = copy_and_wait(d, ctx, text, "idlecleanup")
    entry = wait_until(lambda: (lambda e: e if e["processed"] else None)(value_of(d, "get_entry", {"id": entry_id})),
                       "the idle clean-up to process the entry", timeout=CLEAN_UP_WAIT, interval=1)
    check(entry["title"] == fake_chat.clean_title(entry_id), f"title {entry['title']!r}")
    check(entry["category"] == fake_chat.CLEAN_CATEGORY, f"category {entry['category']!r}")
    check(json.loads(entry["tags"]) == fake_chat.CLEAN_TAGS, f"tags {entry['tags']!r}")
    check(entry["cleanContent"] == text and entry["processedAt"], f"clean content {entry}")
    check(any(entry_id in [i["id"] for i in json.loads(r["user"])] for r in fake.of_kind("clean")),
          "no clean-up request carried the entry")
    # The title given by the clean-up is searchable; the page lists the entry under it.
    check(any(int(h["docId"]) == entry_id for h in entry_hits(d, fake_chat.clean_title(entry_id))),
          "the clean-up title is not searchable")
    # What the user set on the note stays.
    if "note_id" in ctx:
        note = wait_until(lambda: (lambda e: e if e["processed"] else None)(
            value_of(d, "get_entry", {"id": ctx["note_id"]})), "the note to be processed", timeout=CLEAN_UP_WAIT)
        check((note["title"], note["category"], json.loads(note["tags"])) == ("周末采购", "待办", ["买菜", "周末"]),
              f"the clean-up overwrote the user's fields: {note}")


def test_reminder_fires_with_its_card(ctx):
    d = ctx["driver"]
    reminder = ctx.get("reminder")
    check(reminder is not None, "no reminder was added")
    left = max(10, REMINDER_WAIT - (time.monotonic() - ctx["reminder_added"]))
    wait_until(lambda: ["reminder-fired", str(reminder["id"])] in seen_events(d),
               "the reminder-fired event", timeout=left, interval=1)
    check(window_visible(), "a fired reminder did not show the window")
    want = {"heading": "🔔 任务提醒", "title": reminder["title"], "note": reminder["note"]}
    wait_until(lambda: want in seen_cards(d), "the reminder's alert card in the page")
    fired = next(r for r in value_of(d, "list_reminders") if r["id"] == reminder["id"])
    check(fired["enabled"] is False and fired["lastFiredAt"], f"a fired one-off reminder {fired}")
    dismiss_cards(d)


def test_alert_card_closes_with_escape_then_window_hides(ctx):
    d = ctx["driver"]
    show_compact_search(d)
    dismiss_cards(d)
    alert = {"heading": "测试标题", "title": "卡片正文 e2e", "note": "附注"}
    value_of(d, "emit", {"name": "app-alert", "payload": alert})
    card = wait_until(lambda: page_state(d)["card"], "the alert card")
    check(card == {"heading": "🔔 测试标题", "title": "卡片正文 e2e", "note": "附注"}, f"card {card}")
    d.press_key(ESCAPE)
    wait_until(lambda: page_state(d)["card"] is None, "Esc to close the card")
    check(window_visible(), "Esc with a card open hid the window")
    d.press_key(ESCAPE)
    wait_until(lambda: not window_visible(), "Esc without a card to hide the window")


def test_settings_saved_for_the_next_start(ctx):
    d = ctx["driver"]
    settings = value_of(d, "get_settings")
    check(settings["apiKey"] == DUMMY_KEY and settings["baseUrl"] == ctx["fake"].base_url, f"loaded {settings}")
    check(value_of(d, "save_settings", {"settings": dict(settings, theme="dark", hotkey="ctrl+alt+k")}) is None,
          "save_settings value")
    now = value_of(d, "get_settings")
    check(now["theme"] == "dark" and now["hotkey"] == "ctrl+alt+k" and now["apiKey"] == DUMMY_KEY, f"saved {now}")
    with open(os.path.join(data_folder(ctx), "settings.json"), encoding="utf-8") as f:
        text = f.read()
    check(DUMMY_KEY not in text, "the saved settings file holds the API key in plain text")
    check('"theme": "dark"' in text or '"theme":"dark"' in text, f"settings file {text}")


def test_window_geometry_saved(ctx):
    d = ctx["driver"]
    show_compact_search(d)
    value_of(d, "plugin:window|set_size", {"width": 900, "height": 640, "unit": "physical"})
    value_of(d, "plugin:window|set_position", {"x": 120, "y": 90})
    want = {"compactWidth": 900, "compactHeight": 640, "x": 120, "y": 90}
    state = wait_until(lambda: (lambda s: s if all(s.get(k) == v for k, v in want.items()) else None)(
        value_of(d, "get_window_state")), "the page to save the new geometry")
    with open(os.path.join(data_folder(ctx), "window-state.json"), encoding="utf-8") as f:
        check(json.load(f)["compactWidth"] == 900, "window-state.json")
    ctx["saved_geometry"] = state



# ---- light-theme pictures, taken in the same run --------------------------------------------------

def test_screenshots_light(ctx):
    take_screenshots(ctx, "light")


def take_screenshots(ctx, theme):
    d = ctx["driver"]
    show_compact_search(d)
    dismiss_cards(d)
    check(page_state(d)["theme"] == theme, f"page theme {page_state(d)['theme']}")
    type_search(d, FRUIT)
    wait_until(lambda: len(page_state(d)["hits"]) >= 2, f"hits for {FRUIT}")
    screenshot(d, ctx, f"window-compact-search-{theme}.png")
    set_mode(d, compact=False)
    wait_until(lambda: d.find(".content") and not d.find(".search-input"), "the full view")
    # The full size at the compact window's place reaches past the screen's edge: centre it for the picture.
    value_of(d, "plugin:window|center")
    wait_until(lambda: (lambda g: g and g["x"] + g["width"] <= 1280 and g["y"] + g["height"] <= 800)(window_geometry()),
               "the full window inside the screen")
    screenshot(d, ctx, f"window-full-{theme}.png")
    # Every other view of the full mode; the light summary, reminders and settings are the README's.
    click_text(d, ".tree-item", "每日汇总")
    click_text(d, ".result-item", "每日汇总")
    wait_until(lambda: d.find(".summary-content"), "the summary shown in the page")
    screenshot(d, ctx, f"window-summary-{theme}.png")
    click_text(d, ".tree-item", "一次性任务")
    screenshot(d, ctx, f"window-reminders-{theme}.png")
    click_text(d, ".results .result-item", "")
    wait_until(lambda: d.find(".detail-actions"), "a reminder's detail")
    screenshot(d, ctx, f"window-reminder-detail-{theme}.png")
    click_text(d, ".tree-item", "新建任务")
    wait_until(lambda: d.run("return !!document.querySelector('.tree-item.active')?.textContent.includes('新建任务');"),
               "the new-reminder form")
    screenshot(d, ctx, f"window-reminder-form-{theme}.png")
    click_text(d, ".tree-item", "全部条目")
    click_text(d, ".results .result-item", FRUIT)
    wait_until(lambda: d.find(".detail-raw"), "an entry's detail")
    screenshot(d, ctx, f"window-entry-detail-{theme}.png")
    click_text(d, "button", "设置")
    wait_until(lambda: d.find(".settings-form"), "the settings page")
    screenshot(d, ctx, f"window-settings-{theme}.png")
    click_text(d, "button", "返回分类浏览")
    click_text(d, "button", "关于")
    wait_until(lambda: d.find(".about"), "the about page")
    screenshot(d, ctx, f"window-about-{theme}.png")
    set_mode(d, compact=True)
    # The compact view's editor of a hit.
    type_search(d, FRUIT)
    click_text(d, ".results .result-item", FRUIT)
    wait_until(lambda: d.find(".detail-raw"), "a hit's editor")
    screenshot(d, ctx, f"window-compact-editor-{theme}.png")
    click_text(d, "button", "返回")


# ---- after a restart ----------------------------------------------------------------------------

def test_window_geometry_restored(ctx):
    d = ctx["driver"]
    check(not window_visible(), "the window shows at start although this is not the first run")
    saved = ctx.get("saved_geometry") or {"compactWidth": 900, "compactHeight": 640, "x": 120, "y": 90}
    want = {"x": saved["x"], "y": saved["y"], "width": saved["compactWidth"], "height": saved["compactHeight"]}
    activate_action("show")
    wait_until(window_visible, "the window to show")
    try:
        wait_until(lambda: window_geometry() == want, f"the window at {want}")
    except Failure:
        raise Failure(f"the window is at {window_geometry()}, not {want}; saved: {value_of(d, 'get_window_state')}")
    state = page_state(d)
    check((state["width"], state["height"]) == (want["width"], want["height"]), f"page size {state}")


def test_window_position_kept_when_hidden_and_shown(ctx):
    """Runs right after the first show since start-up: the window stands where it was restored."""
    d = ctx["driver"]
    if not window_visible():
        activate_action("show")
        wait_until(window_visible, "the window to show")
    where = window_geometry()
    value_of(d, "plugin:window|hide")  # what Esc and the header's close button do
    wait_until(lambda: not window_visible(), "the window to hide")
    time.sleep(1)  # longer than the page's geometry debounce: a save caused by hiding lands meanwhile
    saved = value_of(d, "get_window_state")
    activate_action("show")
    wait_until(window_visible, "the window to show again")
    time.sleep(1)
    again = window_geometry()
    check((saved.get("x"), saved.get("y")) == (where["x"], where["y"]) and again == where,
          f"hiding the window lost its position: shown at {where}, saved while hidden {saved}, "
          f"shown again at {again}")


def test_settings_applied_after_restart(ctx):
    d = ctx["driver"]
    check(page_state(d)["theme"] == "dark", f"page theme {page_state(d)['theme']}")
    check(value_of(d, "get_settings")["apiKey"] == DUMMY_KEY, "the protected API key did not load again")
    if window_visible():
        press_x_key("ctrl+alt+k")
        wait_until(lambda: not window_visible(), "ctrl+alt+k to hide the window")
    press_x_key("ctrl+alt+k")
    wait_until(window_visible, "ctrl+alt+k to show the window")
    press_x_key("ctrl+alt+k")
    wait_until(lambda: not window_visible(), "ctrl+alt+k to hide the window")
    press_x_key("ctrl+alt+space")
    time.sleep(1.5)
    check(not window_visible(), "the old hot-key still toggles the window")
    press_x_key("ctrl+alt+k")
    wait_until(window_visible, "ctrl+alt+k to show the window again")


def test_entries_kept_across_restart(ctx):
    d = ctx["driver"]
    hits = entry_hits(d, FRUIT)
    check(len(hits) >= 2, f"entries after the restart {hits}")
    check(value_of(d, "get_summary", {"date": today()})["content"] == ctx["fake"].daily, "the summary after restart")
    check(len(value_of(d, "list_reminders")) >= 1, "the reminders after the restart")


def test_screenshots_dark(ctx):
    take_screenshots(ctx, "dark")


AFTER_RESTART = [
    test_window_geometry_restored,
    test_window_position_kept_when_hidden_and_shown,
    test_settings_applied_after_restart,
    test_entries_kept_across_restart,
    test_screenshots_dark,
]


# ---- without a session ----------------------------------------------------------------------------

def test_unusable_data_folder_ends_start_up(ctx):
    check(not program_on_bus(), "another instance is still running")
    env = dict(ctx["env"])
    env.pop("KORVANE_AUTOMATION", None)
    home = os.path.join(ctx["work"], "broken-home")
    env["XDG_DATA_HOME"] = os.path.join(home, "data")
    os.makedirs(env["XDG_DATA_HOME"], exist_ok=True)
    with open(os.path.join(env["XDG_DATA_HOME"], "com.korvane.desktop"), "w") as f:
        f.write("not a folder\n")
    err_path = os.path.join(ctx["work"], "broken.err")
    with open(os.path.join(ctx["work"], "broken.out"), "wb") as out, open(err_path, "wb") as err:
        program = subprocess.Popen([ctx["binary"]], env=env, stdout=out, stderr=err)
        try:
            status = program.wait(timeout=LONG)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
    with open(err_path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    check(status == 101, f"exit status {status}; standard error: {lines[-5:]}")
    prefix = "Failed to setup app: error encountered during setup hook:"
    check(any(line.startswith(prefix) for line in lines), f"no line starting {prefix!r} in {lines[-10:]}")


WITHOUT_SESSION = [test_unusable_data_folder_ends_start_up]


WITH_CHAT_SERVICE = [
    test_reminder_scheduled_for_the_next_minute,
    test_clipboard_text_is_captured,
    test_password_manager_copies_are_passed_over,
    test_search_in_the_page_highlights_hits,
    test_quick_note_then_edit,
    test_ai_search_fallback_answers_in_the_page,
    test_daily_summary_regenerated_and_written,
    test_daily_summary_from_the_browse_view,
    test_idle_clean_up_fills_titles_and_categories,
    test_chat_requests_are_well_formed,
    test_reminder_fires_with_its_card,
    test_alert_card_closes_with_escape_then_window_hides,
    test_screenshots_light,
    test_settings_saved_for_the_next_start,
    test_window_geometry_saved,
]
