#!/usr/bin/python3
"""Another program for the end-to-end tests to type into: a window titled "e2e typing target" holding
one text view, which writes its text to the given file after every change.

    typing_target.py <text file>

Uses GTK through python3-gi, hence Debian's own python3.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

TITLE = "e2e typing target"


def main():
    path = sys.argv[1]
    window = Gtk.Window(title=TITLE)
    window.set_default_size(480, 240)
    window.move(700, 40)
    view = Gtk.TextView()
    buffer = view.get_buffer()

    def save(_buffer):
        with open(path, "w", encoding="utf-8") as f:
            f.write(buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True))

    buffer.connect("changed", save)
    window.add(view)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    save(buffer)
    Gtk.main()


if __name__ == "__main__":
    main()
