#!/usr/bin/python3
"""Prints, as JSON, every named push button that assistive technology sees on
the desktop's accessibility bus, with its box on the screen: what the real
window laid out, read the way a screen reader reads it.

Run with Debian's own Python (it has the AT-SPI bindings) in the desktop's
environment, after accessibility was switched on for its session bus."""
import json

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# Deeper than any page of ours nests; a guard against a cycle in a broken tree.
MAX_DEPTH = 60


def buttons(node, depth=0):
    if depth > MAX_DEPTH:
        return
    try:
        role, name = node.get_role_name(), node.get_name()
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return  # the element went away while we walked
    if role == "push button" and name:
        box = node.get_extents(Atspi.CoordType.SCREEN)
        yield {"name": name, "x": box.x, "y": box.y, "width": box.width, "height": box.height}
    for index in range(count):
        child = node.get_child_at_index(index)
        if child:
            yield from buttons(child, depth + 1)


def main():
    desktop = Atspi.get_desktop(0)
    found = []
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application:
            found.extend(buttons(application))
    print(json.dumps(found, ensure_ascii=False))


if __name__ == "__main__":
    main()
