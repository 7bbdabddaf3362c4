/**
 * Stores what a text box holds, one store at a time, without losing what the user does
 * while a store runs (a large note can take a while to store).
 *
 * A request made while a store runs is kept, once however often it was made, and served
 * when that store ends, with the text the box holds then. It stores nothing when that
 * text, trimmed, is the one just sent: after a success the box was emptied or holds the
 * same note again, and after a failure the same text would fail the same way.
 *
 * After a success the box is emptied only when it still holds exactly what it held when
 * the store started; text typed meanwhile stays.
 *
 *   read()       the box's text now
 *   empty()      empties the box
 *   store(text)  the trimmed text; a promise that rejects when the store fails
 *   stored()     after a success, once the box has been dealt with
 *   failed(e)    after a failure; the box keeps its text
 *   alive()      false once the box's owner is gone: nothing more is done then
 *
 * Answers the request function.
 */
export function boxStore({ read, empty, store, stored, failed, alive }) {
  let running = false;
  let requested = false;

  return async function request() {
    if (running) {
      requested = true;
      return;
    }
    running = true;
    let sent = null;
    try {
      do {
        requested = false;
        const held = read();
        const text = held.trim();
        if (text === '' || text === sent) return;
        sent = text;
        try {
          await store(text);
        } catch (e) {
          if (alive()) failed(e);
          continue;
        }
        if (!alive()) return;
        if (read() === held) empty();
        stored();
      } while (requested && alive());
    } finally {
      running = false;
      requested = false;
    }
  };
}
