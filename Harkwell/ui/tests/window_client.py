# SPDX-License-Identifier: MIT
"""What the by-hand window checks share: keys through xdotool, the program on the accessibility
bus, its X window, and the element that holds the keyboard focus."""
import subprocess
import time

import pyatspi

APP_NAME = "harkwell"


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True).stdout


def find_app(timeout=30.0):
    """The program's accessible application, once it shows on the bus with its window."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            candidate = desktop.getChildAtIndex(i)
            if candidate is not None and candidate.name.lower() == APP_NAME and candidate.childCount > 0:
                return candidate
        time.sleep(0.2)
    raise SystemExit("the program did not show on the accessibility bus")


def window_id(timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", APP_NAME],
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[-1]
        time.sleep(0.2)
    raise SystemExit("no window")


def focused(node, depth=0):
    """The focused element under node, depth first; hidden branches are not entered."""
    if node is None or depth > 80:
        return None
    try:
        states = node.getState()
        if states.contains(pyatspi.STATE_FOCUSED) and node.getRoleName() != "frame":
            return node
        if not states.contains(pyatspi.STATE_SHOWING) and depth > 1:
            return None
        for i in range(node.childCount):
            found = focused(node.getChildAtIndex(i), depth + 1)
            if found is not None:
                return found
    except Exception:
        return None
    return None
