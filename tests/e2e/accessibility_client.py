#!/usr/bin/python3
# A screen reader's view of the tool, through the desktop's accessibility bus: finds the
# program by name, reads its frame and heading, presses the repair button by its action,
# follows the progress bar until the run ends (by reading it, and by the value changes it is
# told of), then presses the finish button. Prints one line per finding, "failed <why>" and
# exit status 1 when something is missing.
import sys
import time

import pyatspi
from gi.repository import GLib

PROGRAM, REPAIR_BUTTON, FINISH_BUTTON = sys.argv[1], sys.argv[2], sys.argv[3]


def say(*words):
    print(*words, flush=True)


def fail(why):
    say("failed", why)
    sys.exit(1)


def pump():
    # Events (and with them the client library's cache) arrive through the main context.
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, find, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        pump()
        found = find()
        if found is not None:
            return found
        time.sleep(0.05)
    fail("no " + what + " within " + str(seconds) + " s")


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def program():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == PROGRAM:
            return app
    return None


def find(app, role, name=None):
    for node in walk(app):
        if node.getRole() == role and (name is None or node.name == name):
            if not node.getState().contains(pyatspi.STATE_DEFUNCT):
                return node
    return None


def press(app, name):
    button = wait_for("button " + name, lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, name), 30)
    action = button.queryAction()
    say("button", button.name, action.getName(0),
        "enabled" if button.getState().contains(pyatspi.STATE_ENABLED) else "disabled")
    say("pressed", action.doAction(0))


told = []
focused = []


def on_value_change(event):
    try:
        told.append(int(event.source.queryValue().currentValue))
    except Exception:  # the source may have gone meanwhile
        pass


def on_focus(event):
    if event.detail1 == 1:
        focused.append(event.source.name)


pyatspi.Registry.registerEventListener(on_value_change, "object:property-change:accessible-value")
pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
app = wait_for("program " + PROGRAM, program, 30)
say("program", app.name)
frame = wait_for("frame", lambda: find(app, pyatspi.ROLE_FRAME), 10)
say("frame", frame.name)
heading = wait_for("heading", lambda: find(app, pyatspi.ROLE_HEADING), 10)
say("heading", heading.name)

press(app, REPAIR_BUTTON)
read = []
deadline = time.monotonic() + 60
while time.monotonic() < deadline and (not read or read[-1] < 100):
    pump()
    bar = find(app, pyatspi.ROLE_PROGRESS_BAR)
    if bar is not None:
        value = int(bar.queryValue().currentValue)
        if not read or read[-1] != value:
            read.append(value)
            say("progress", value)
    time.sleep(0.05)
if not read or read[-1] != 100:
    fail("the progress bar never reached 100")
pump()
say("told", *told)
say("focused", *focused)

press(app, FINISH_BUTTON)
