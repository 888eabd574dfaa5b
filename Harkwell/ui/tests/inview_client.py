#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Whatever has focus lies inside the real window, at each moment of a round and its end, and
on every control of the progress screen.

Sends keys to the program's window with xdotool, as a keyboard user types them, resizes the
window with it, and reads where the focused element is through AT-SPI (its extents on the
screen against the window's). Run it through run-inview-check.sh with the language as its
argument; exit status 0 when focus was in view at every moment checked.
"""
import subprocess
import sys
import time

import pyatspi
from window_client import xdotool, find_app, window_id, focused

SIZES = [(470, 525), (815, 665), (1400, 900)]
STEP_TIMEOUT = 30.0
failures = []










def headings(node, depth=0, found=None):
    """Names of the headings shown under node: what the screen and the round say now."""
    found = [] if found is None else found
    if node is None or depth > 80:
        return found
    try:
        if node.getRoleName() == "heading" and node.getState().contains(pyatspi.STATE_SHOWING):
            found.append(node.name)
        for i in range(node.childCount):
            headings(node.getChildAtIndex(i), depth + 1, found)
    except Exception:
        pass
    return found


def labels(node, depth=0, found=None):
    """Texts under node, shown or scrolled out of view."""
    found = [] if found is None else found
    if node is None or depth > 80:
        return found
    try:
        if node.getRoleName() == "label":
            found.append(node)
        for i in range(node.childCount):
            labels(node.getChildAtIndex(i), depth + 1, found)
    except Exception:
        pass
    return found


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


class Window:
    def __init__(self, app, wid):
        self.app = app
        self.wid = wid

    def frame(self):
        return self.app.getChildAtIndex(0)

    def key(self, name):
        xdotool("key", "--window", self.wid, "--clearmodifiers", name)
        time.sleep(0.15)

    def resize(self, width, height):
        xdotool("windowsize", "--sync", self.wid, str(width), str(height))
        time.sleep(0.6)

    def focus(self):
        return focused(self.frame())

    def wait_focus(self, accept, what):
        deadline = time.monotonic() + STEP_TIMEOUT
        node = None
        while time.monotonic() < deadline:
            node = self.focus()
            if node is not None and accept(node):
                return node
            time.sleep(0.2)
        raise SystemExit(f"{what}: focus on {node.name if node else 'nothing'}, "
                         f"the screen says {headings(self.frame())}")

    def check(self, moment):
        """Focus lies in the window, once the view has settled."""
        time.sleep(0.5)
        node = self.focus()
        if node is None:
            failures.append(f"{moment}: nothing has focus")
            return
        fx, fy, fw, fh = extents(self.frame())
        x, y, w, h = extents(node)
        inside = x >= fx - 1 and y >= fy - 1 and x + w <= fx + fw + 1 and y + h <= fy + fh + 1
        print(f"{'ok  ' if inside else 'FAIL'} {moment:40} {node.name[:40]!r:44} y {y - fy}..{y - fy + h} of {fh}")
        if not inside:
            failures.append(f"{moment}: {node.name} at y {y - fy}..{y - fy + h} in a {fw}×{fh} window")



    def check_verdict(self, moment, language):
        """The verdict of the reveal lies in the window beside the focused button."""
        verdicts = {"zh": ("时间到了 · ", "听对了 · ", "再听一次，感受区别 · "),
                    "en": ("Time’s Up · ", "Correct · ", "Listen again and compare · ")}[language]
        found = [node for node in labels(self.frame()) if node.name.startswith(verdicts)]
        if not found:
            failures.append(f"{moment}: no verdict")
            return
        fx, fy, fw, fh = extents(self.frame())
        x, y, w, h = extents(found[0])
        inside = y >= fy - 1 and y + h <= fy + fh + 1
        print(f"{'ok  ' if inside else 'FAIL'} {moment + ' verdict':40} {found[0].name[:40]!r:44} y {y - fy}..{y - fy + h} of {fh}")
        if not inside:
            failures.append(f"{moment}: the verdict at y {y - fy}..{y - fy + h} in a {fw}×{fh} window")


def open_for_practice(window, language, card):
    """From the home screen's first card: the card-th one after it, in the practice mode,
    started by keys."""
    practice = {"zh": "训练模式 · 不限时重听", "en": "Practice · Unlimited Replay"}[language]
    start = {"zh": "开始聆听", "en": "Start Listening"}[language]
    for _ in range(card):
        window.key("Right")
    window.key("Return")
    window.wait_focus(lambda n: n.name == start, "configuration")
    window.key("shift+Tab")
    for step in ["Right", "Right", "Left", "Left"]:
        node = window.focus()
        if node is not None and node.name == practice:
            break
        window.key(step)
    window.wait_focus(lambda n: n.name == practice, "the practice mode")
    window.key("space")
    for _ in range(6):
        node = window.focus()
        if node is not None and node.name == start:
            break
        window.key("Tab")
    window.wait_focus(lambda n: n.name == start, "the start button")


def main():
    language = sys.argv[1] if len(sys.argv) > 1 else "zh"
    app = find_app(STEP_TIMEOUT)
    window = Window(app, window_id(STEP_TIMEOUT))
    # As a reader hears them, without the arrow.
    next_names = {"zh": ("下一题", "结束练习"), "en": ("Next Question", "Finish Round")}[language]
    row_prefix = {"zh": "第 1 题", "en": "Question 1,"}[language]
    again = {"zh": "再听一轮", "en": "Start Another Round"}[language]

    for width, height in SIZES:
        size = f"{width}×{height} {language}"
        window.resize(width, height)
        window.check(f"{size} home")
        # Single notes, the first card: seven answers, the most a question has.
        open_for_practice(window, language, 0)
        window.check(f"{size} configuration")
        window.key("Return")
        # The first answer takes focus once the question has sounded.
        first = window.wait_focus(lambda n: n.getRoleName() == "push button"
                                  and n.getState().contains(pyatspi.STATE_ENABLED)
                                  and n.name not in next_names, "answering")
        window.check(f"{size} answering")
        window.key("Tab")
        second = window.focus()
        window.key("r")
        # The replay takes the answers away; focus comes back to the same one after it.
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            node = window.focus()
            if node is None or not node.getState().contains(pyatspi.STATE_ENABLED):
                break
            time.sleep(0.1)
        again_focused = window.wait_focus(lambda n: n.getRoleName() == "push button"
                                          and n.getState().contains(pyatspi.STATE_ENABLED), "after R")
        if second is None or again_focused.name != second.name:
            failures.append(f"{size} after R: focus on {again_focused.name}, not on {second.name if second else None}")
        window.check(f"{size} after R on {again_focused.name}")
        window.key("1")
        window.wait_focus(lambda n: n.name in next_names, "revealed")
        window.check(f"{size} revealed")
        window.check_verdict(f"{size} revealed", language)
        window.key("Escape")
        window.check(f"{size} home after leaving")

    # A whole round of triads (the second card), then its end at each size.
    open_for_practice(window, language, 1)
    window.key("Return")
    for number in range(1, 13):
        node = window.wait_focus(lambda n: n.name.startswith(row_prefix)
                                 or (n.getRoleName() == "push button"
                                     and n.getState().contains(pyatspi.STATE_ENABLED)
                                     and n.name not in next_names), f"question {number}")
        if node.name.startswith(row_prefix):
            break
        window.key(str(1 + number % 2))
        window.wait_focus(lambda n: n.name in next_names, f"revealed {number}")
        window.check(f"revealed question {number}")
        window.key("Return")
    for width, height in SIZES:
        size = f"{width}×{height} {language}"
        window.resize(width, height)
        window.check(f"{size} end of round")
        for _ in range(9):
            window.key("Down")
        window.check(f"{size} last row")
        window.key("r")
        window.check(f"{size} after R on a row")
        for _ in range(9):
            window.key("Up")
        window.check(f"{size} first row")
    # Past the last row, on to the round's own actions (the missed questions, the history's offer
    # and the weak spots come first when they show).
    for _ in range(9):
        window.key("Down")
    for _ in range(8):
        node = window.focus()
        if node is not None and node.name.startswith(again):
            break
        window.key("Tab")
    window.wait_focus(lambda n: n.name.startswith(again), "start another round")
    window.check("start another round")
    window.key("Escape")
    window.check("home after the round")

    # The progress screen, reached by Shift+Tab from the first card: every control Tab reaches.
    progress = {"zh": "练习进度", "en": "My Progress"}[language]
    back = {"zh": "返回", "en": "Back"}[language]
    weak_all = {"zh": "练习薄弱项 · 全部练习", "en": "Practise My Weak Spots · All Exercises"}[language]
    for width, height in SIZES:
        size = f"{width}×{height} {language}"
        window.resize(width, height)
        for _ in range(6):
            node = window.focus()
            if node is not None and node.name == progress:
                break
            window.key("shift+Tab")
        window.wait_focus(lambda n: n.name == progress, "the progress button")
        window.key("Return")
        window.wait_focus(lambda n: n.name == back, "the progress screen")
        window.check(f"{size} progress")
        for step in range(40):
            window.key("Tab")
            node = window.focus()
            window.check(f"{size} progress Tab {step + 1}")
            if node is not None and node.name == weak_all:
                break
        else:
            failures.append(f"{size}: Tab never reached {weak_all}")
        window.key("Escape")
        window.check(f"{size} home after the progress screen")

    if failures:
        print("\n".join(["out of view:"] + failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
