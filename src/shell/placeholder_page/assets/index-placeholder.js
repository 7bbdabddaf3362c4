// Stand-in for the real page in quick builds: the same bridge, a line of text, the events it got.
const received = [];

function invoke(cmd, args = {}) {
  return window.webkit.messageHandlers.korvane
    .postMessage(JSON.stringify({ cmd, args }))
    .then((text) => {
      const answer = JSON.parse(text);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
}

window.__korvaneEvent = (name, payloadText) => {
  received.push({ name, payload: JSON.parse(payloadText) });
  const list = document.querySelector('#events');
  if (list) list.textContent = received.map((e) => e.name).join(', ');
};
window.__korvane = { invoke, received };

const app = document.querySelector('#app');
app.innerHTML = '<main class="placeholder"><h1>栖语匣</h1><p>占位页面</p><p id="events"></p></main>';
invoke('__ready');
