#pragma once
// The two small scripts that carry the page's commands to the native side.
//
// WebKit tells the native side nothing about the frame that posted a script message, and a
// handler of the page's own script world is visible in every frame, sandboxed ones included. So
// the handler lives in a script world of its own, where no page script can ever run, and only one
// script is put there: into the top frame, and only for documents of the program's origin. The
// page reaches it through events on its own document, which no other document (a sandboxed or
// foreign frame) can dispatch; the page keeps its usual entry point,
// window.webkit.messageHandlers.korvane.postMessage(text), made by the second script.

#include <string_view>

namespace korvane::shell {

inline constexpr const char* bridge_world = "korvane-bridge";

// Runs in the bridge world of the top frame.
inline constexpr std::string_view bridge_world_script = R"js((() => {
  const lone_surrogate_error = 'invalid command message: the text holds a lone UTF-16 surrogate (not valid Unicode)';
  const handler = window.webkit.messageHandlers.korvane;
  const answer = (id, ok, value) => document.dispatchEvent(
    new CustomEvent('korvane-bridge-answer', {detail: JSON.stringify([id, ok, value])}));
  document.addEventListener('korvane-bridge-call', (event) => {
    if (typeof event.detail !== 'string') return;
    let id, message;
    try { [id, message] = JSON.parse(event.detail); } catch (e) { return; }
    // Half of a UTF-16 pair has no UTF-8 form: the native side would get the text cut short.
    if (typeof message === 'string' && !message.isWellFormed()) {
      answer(id, true, JSON.stringify({ok: false, error: lone_surrogate_error}));
      return;
    }
    handler.postMessage(message).then((reply) => answer(id, true, reply),
                                      (error) => answer(id, false, String(error)));
  });
})();)js";

// Runs in the page's world of the top frame, before the page's own scripts.
inline constexpr std::string_view page_world_script = R"js((() => {
  let last = 0;
  const waiting = new Map();
  document.addEventListener('korvane-bridge-answer', (event) => {
    if (typeof event.detail !== 'string') return;
    const [id, ok, value] = JSON.parse(event.detail);
    const call = waiting.get(id);
    if (!call) return;
    waiting.delete(id);
    ok ? call.resolve(value) : call.reject(value);
  });
  const korvane = Object.freeze({
    postMessage(message) {
      const id = ++last;
      return new Promise((resolve, reject) => {
        waiting.set(id, {resolve, reject});
        document.dispatchEvent(new CustomEvent('korvane-bridge-call',
                                               {detail: JSON.stringify([id, message])}));
      });
    },
  });
  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({messageHandlers: Object.freeze({korvane})}), configurable: false, writable: false,
  });
})();)js";

}  // namespace korvane::shell
