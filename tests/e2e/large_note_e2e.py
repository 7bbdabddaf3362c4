"""Typing on in the compact view's note box while a large note is being stored: a note of some MiB
is pasted and sent with Ctrl+Enter, and at once, with the driver's key events as a person's keys,
Ctrl+A, a second note typed and Ctrl+Enter again. Nothing typed is lost: the large note is stored,
then the typed one, and the box is empty at the end. Run by run_all.py."""
import uuid

from harness import CONTROL, ENTER, LONG, Failure, check, chord, notes_holding, typed, wait_until
from user_e2e import show_compact_search

BIG = 4 * 1024 * 1024

# What a paste of a long list of short words (a log, a table) does to the box: its text replaced,
# then one input event. Many different words make a note that takes a while to index.
PASTE = """
const [marker, size] = arguments;
const words = [marker, 'big'];
for (let n = 1, length = 0; length < size; n++) {
  words.push((n * 7919).toString(36));
  length += words[words.length - 1].length + 1;
}
const box = document.querySelector('.note-input');
box.focus();
box.value = words.join(' ');
box.dispatchEvent(new InputEvent('input', {bubbles: true, inputType: 'insertFromPaste'}));
return document.activeElement === box ? [box.value.length, box.value.slice(0, 40)] : null;
"""

NOTE_BOX = "return document.querySelector('.note-input')?.value ?? null;"


def test_typing_on_while_a_large_note_is_stored(ctx):
    d = ctx["driver"]
    show_compact_search(d)
    marker = "typedon" + uuid.uuid4().hex[:12]
    big = d.run(PASTE, marker, BIG)
    check(big and big[0] > BIG, f"the large note is not in the focused box: {big}")
    second = f"{marker} second"
    d.key_strokes(chord(CONTROL, ENTER) + chord(CONTROL, "a") + typed(second) + chord(CONTROL, ENTER))

    both = [[len(second), second], big]  # newest first
    seen = []

    def both_stored():
        seen.append(notes_holding(d, marker))
        return seen[-1] == both
    try:
        # Long: in this phase the idle clean-up may be re-indexing the large note meanwhile.
        wait_until(both_stored, "the large note, then the typed one, to be stored", timeout=LONG)
    except Failure:
        raise Failure(f"stored: {seen[-1]}; the box holds {d.run(NOTE_BOX)!r}")
    wait_until(lambda: d.run(NOTE_BOX) == "", "the box to empty after the typed note", timeout=LONG)


TESTS = [test_typing_on_while_a_large_note_is_stored]
