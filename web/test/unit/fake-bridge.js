// A recording stand-in for the native message handler, for DOM-free tests.
export function installFakeBridge(answer = () => ({ ok: true, value: null })) {
  const calls = [];
  globalThis.window = {
    webkit: {
      messageHandlers: {
        korvane: {
          postMessage(text) {
            calls.push(text);
            return Promise.resolve(JSON.stringify(answer(JSON.parse(text))));
          },
        },
      },
    },
  };
  return calls;
}
