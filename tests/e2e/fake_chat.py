"""A fake OpenAI-compatible chat-completions service for the end-to-end tests: an http.server on
127.0.0.1 (port 0) in a thread of the harness. It records every request and answers from a script
chosen by what the request asks for, which it recognises by the system text the program sends:

    clean    the clipboard clean-up    -> {"items":[{"id","clean","title","category","tags"}]} for the sent ids
    brief    one-line entry summaries  -> {"<id>": "..."} for the sent ids
    terms    AI search terms           -> {"terms": [...]}
    answer   the AI answer             -> plain text
    daily    the daily summary         -> Markdown
    weekly   the weekly summary        -> Markdown
"""
import json
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

KINDS = (
    ("clean", "剪贴板内容整理助手"),
    ("brief", "一句话摘要"),
    ("terms", "搜索词提取助手"),
    ("answer", "问答助手"),
    ("daily", "每日汇总助手"),
    ("weekly", "每周汇总助手"),
)

CLEAN_CATEGORY = "文章"
CLEAN_TAGS = ["整理", "e2e"]


def clean_title(entry_id):
    return f"整理标题 {entry_id}"


def brief_text(entry_id):
    return f"第 {entry_id} 条的一句话摘要"


class FakeChat:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = []          # {"path", "authorization", "body", "kind", "system", "user"}
        self.terms = ["kiwiorchard"]
        self.answer = "AI 回答：两条 kiwiorchard 记录都在讲果园。"
        self.daily = "# 今日汇总\n\n## 今日总览\n\n- kiwiorchard 果园的两条记录\n"
        self.weekly = "# 本周汇总\n\n- 一周的记录\n"
        self.server = ThreadingHTTPServer(("127.0.0.1", 0), self._handler())
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, name="fake-chat", daemon=True)

    @property
    def base_url(self):
        return f"http://127.0.0.1:{self.server.server_address[1]}/v1"

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.server.shutdown()
        self.server.server_close()

    def of_kind(self, kind):
        with self.lock:
            return [r for r in self.requests if r["kind"] == kind]

    def all(self):
        with self.lock:
            return list(self.requests)

    # ---- answers ----

    def reply_for(self, kind, user):
        if kind == "clean":
            items = json.loads(user)
            return json.dumps({"items": [{"id": item["id"], "clean": item["text"].strip(),
                                          "title": clean_title(item["id"]), "category": CLEAN_CATEGORY,
                                          "tags": CLEAN_TAGS} for item in items]}, ensure_ascii=False)
        if kind == "brief":
            items = json.loads(user)
            return json.dumps({str(item["id"]): brief_text(item["id"]) for item in items}, ensure_ascii=False)
        if kind == "terms":
            # Wrapped in a fence, as chat models like to answer.
            return "```json\n" + json.dumps({"terms": self.terms}, ensure_ascii=False) + "\n```"
        if kind == "answer":
            return self.answer
        if kind == "daily":
            return self.daily
        if kind == "weekly":
            return self.weekly
        return None

    def _handler(self):
        fake = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                raw = self.rfile.read(length)
                record = {"path": self.path, "authorization": self.headers.get("Authorization"),
                          "content_type": self.headers.get("Content-Type"), "kind": None,
                          "system": None, "user": None, "body": None}
                try:
                    body = json.loads(raw.decode("utf-8"))
                    record["body"] = body
                    messages = body.get("messages", [])
                    record["system"] = next((m["content"] for m in messages if m.get("role") == "system"), "")
                    record["user"] = next((m["content"] for m in messages if m.get("role") == "user"), "")
                    record["kind"] = next((k for k, marker in KINDS if marker in record["system"]), "unknown")
                    content = fake.reply_for(record["kind"], record["user"]) \
                        if self.path == "/v1/chat/completions" else None
                except Exception as e:  # a request the fake cannot read is recorded and refused
                    record["kind"] = f"unreadable: {e}"
                    content = None
                with fake.lock:
                    fake.requests.append(record)
                if content is None:
                    self._send(400, {"error": {"message": "the fake has no answer for this request"}})
                    return
                self._send(200, {"id": "chatcmpl-e2e", "object": "chat.completion", "model": "e2e",
                                 "choices": [{"index": 0, "finish_reason": "stop",
                                              "message": {"role": "assistant", "content": content}}]})

            def _send(self, status, value):
                data = json.dumps(value, ensure_ascii=False).encode("utf-8")
                self.send_response(status)
                self.send_header("Content-Type", "application/json; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

        return Handler
