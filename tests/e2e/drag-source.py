#!/usr/bin/python3
# A window that offers one piece of data for dragging, as a desktop browser
# or a file manager does: drag-source.py TARGET DATA X Y, where TARGET is
# "text/uri-list" or "text". It shows at (X, Y) titled "DragSource" and
# prints "dropped" once a drop has taken its data.
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

target, data, x, y = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

window = Gtk.Window(title="DragSource")
window.set_default_size(120, 60)
window.move(x, y)
box = Gtk.EventBox()
box.add(Gtk.Label(label="drag me"))
window.add(box)

targets = Gtk.TargetList.new([])
if target == "text/uri-list":
    targets.add_uri_targets(0)
else:
    targets.add_text_targets(0)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.LINK)
box.drag_source_set_target_list(targets)


taken = False


def on_get(widget, context, selection, info, time):
    global taken
    if target == "text/uri-list":
        selection.set(selection.get_target(), 8, (data + "\r\n").encode())
    else:
        selection.set_text(data, -1)
    taken = True


# The data reaches the drop's target only after this handler returns, and
# the target has taken it when the drag ends: only then may this window go.
def on_end(widget, context):
    if taken:
        print("dropped", flush=True)


box.connect("drag-data-get", on_get)
box.connect("drag-end", on_end)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
