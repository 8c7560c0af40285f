#!/usr/bin/env python3
"""A drag source, as a file manager or a browser offers one: a small GTK 3
window at a given place whose area drags a text/uri-list holding the given
URIs. The test drives the pointer with xdotool; this program reports what
happens to the drag on standard output, one line each:

    ready X Y W H     the window is mapped at X, Y (root coordinates), W by H
    begin             the drag has started
    action ACTION     the target's answer to the pointer's position changed
                      (none, copy, move, link, ...)
    data-get          the target asked for the dragged data
    failed RESULT     the drag ended without a successful drop (GtkDragResult)
    end               the drag is over (after "failed" when it failed)

Usage: drag_source.py X Y URI...
"""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

SIZE = 200


def report(line):
    print(line, flush=True)


def action_name(action):
    if not action:
        return "none"
    return action.first_value_nick


def main():
    x, y = int(sys.argv[1]), int(sys.argv[2])
    uris = sys.argv[3:]

    window = Gtk.Window(title="drag source")
    window.set_default_size(SIZE, SIZE)
    window.move(x, y)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag me"))
    window.add(area)

    area.drag_source_set(
        Gdk.ModifierType.BUTTON1_MASK,
        [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
        Gdk.DragAction.COPY | Gdk.DragAction.LINK,
    )

    def on_begin(widget, context):
        report("begin")
        context.connect("action-changed",
                        lambda ctx, action: report("action " + action_name(action)))

    def on_data_get(widget, context, selection, info, time):
        report("data-get")
        selection.set_uris(uris)

    def on_failed(widget, context, result):
        report("failed " + result.value_nick)
        return True  # no animation back to the source

    area.connect("drag-begin", on_begin)
    area.connect("drag-data-get", on_data_get)
    area.connect("drag-failed", on_failed)
    area.connect("drag-end", lambda widget, context: report("end"))

    def on_map(widget, event):
        _, left, top = widget.get_window().get_origin()
        allocation = widget.get_allocation()
        report(f"ready {left} {top} {allocation.width} {allocation.height}")
        return False

    window.connect("map-event", on_map)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
