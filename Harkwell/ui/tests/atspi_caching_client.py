#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The running program as a screen reader that caches the tree (as Orca does) meets it.

The client reads the program's accessible tree once, at the start, and from then on learns of
new elements only from the events the program sends (children-changed, showing). It presses
controls through the AT-SPI Action interface, as a screen reader user would, and checks that
each control it needs next has reached its cache: the configuration after a card, the answers
once a question has sounded, and the replay and next buttons after the answer. It also prints
what the program announced (names of alert elements that changed or showed).

Run it through run-atspi-check.sh, which starts the program under a private X server, D-Bus
session, accessibility bus and sound server. Exit status 0 when every step found its controls.
"""
import sys
import time

import pyatspi
from gi.repository import GLib

APP_NAME = "harkwell"
STEP_TIMEOUT = 20.0


def key(acc):
    return acc.path


class Cache:
    """Elements by key: role, name, children keys; the tree as first read, then events only."""

    def __init__(self):
        self.nodes = {}
        self.objects = {}
        self.announced = []

    def read(self, acc, depth=0):
        if acc is None or depth > 80:
            return
        k = key(acc)
        try:
            children = [acc.getChildAtIndex(i) for i in range(acc.childCount)]
            self.nodes[k] = {"role": acc.getRoleName(), "name": acc.name,
                             "children": [key(c) for c in children if c is not None]}
        except Exception:
            return
        self.objects[k] = acc
        for child in children:
            self.read(child, depth + 1)

    def on_event(self, event):
        source = event.source
        try:
            if event.type.startswith("object:children-changed:add"):
                child = event.any_data
                if child is not None:
                    parent = self.nodes.get(key(source))
                    if parent is not None and key(child) not in parent["children"]:
                        parent["children"].append(key(child))
                    self.read(child)
            elif event.type.startswith("object:children-changed:remove"):
                child = event.any_data
                parent = self.nodes.get(key(source))
                if parent is not None and child is not None and key(child) in parent["children"]:
                    parent["children"].remove(key(child))
            elif event.type.startswith("object:property-change:accessible-name"):
                k = key(source)
                if k in self.nodes:
                    self.nodes[k]["name"] = source.name
                if source.getRoleName() in ("alert", "notification"):
                    self.announced.append(source.name)
            elif event.type.startswith("object:state-changed:showing") and event.detail1:
                if source.getRoleName() in ("alert", "notification"):
                    self.announced.append(source.name)
        except Exception:
            pass

    def reachable(self, root_key):
        """Keys reachable from the root through cached children lists."""
        seen, todo = set(), [root_key]
        while todo:
            k = todo.pop()
            if k in seen or k not in self.nodes:
                continue
            seen.add(k)
            todo.extend(self.nodes[k]["children"])
        return seen

    def find(self, root_key, names, role="push button"):
        for k in self.reachable(root_key):
            node = self.nodes[k]
            if node["role"] == role and node["name"] in names:
                acc = self.objects[k]
                try:
                    states = acc.getState()
                    # Enabled is enough: a control scrolled out of view is neither visible nor
                    # showing to AT-SPI, yet a reader can still reach and press it.
                    if states.contains(pyatspi.STATE_ENABLED) and not states.contains(pyatspi.STATE_DEFUNCT):
                        return acc
                except Exception:
                    continue
        return None


def press(acc):
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() == "press":
            action.doAction(i)
            return
    raise RuntimeError("no press action on " + acc.name)


def main():
    cache = Cache()
    registry = pyatspi.Registry
    for kind in ("object:children-changed", "object:state-changed:showing",
                 "object:property-change:accessible-name"):
        registry.registerEventListener(cache.on_event, kind)

    context = GLib.MainContext.default()

    def pump(seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            context.iteration(False)
            time.sleep(0.01)

    def wait_for(what, found):
        end = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < end:
            pump(0.1)
            result = found()
            if result is not None:
                return result
        print("FAIL: the caching client never learnt of " + what)
        for k in sorted(cache.reachable(root_holder[0]), key=str):
            node = cache.nodes[k]
            if node["role"] not in ("filler", "panel", "label", "static", "unknown"):
                try:
                    states = [pyatspi.stateToString(x) for x in cache.objects[k].getState().getStates()]
                except Exception as error:
                    states = ["gone: %s" % type(error).__name__]
                print("  cached:", node["role"], repr(node["name"]), " ".join(states))
        sys.exit(1)

    root_holder = [None]
    app = None
    end = time.monotonic() + STEP_TIMEOUT
    while app is None and time.monotonic() < end:
        desktop = registry.getDesktop(0)
        for i in range(desktop.childCount):
            candidate = desktop.getChildAtIndex(i)
            if candidate is not None and candidate.name.lower() == APP_NAME:
                app = candidate
        pump(0.2)
    if app is None:
        print("FAIL: the program did not appear on the accessibility bus")
        return 1
    # Read once the window is there, as a reader does when a window opens.
    end = time.monotonic() + STEP_TIMEOUT
    while app.childCount == 0 and time.monotonic() < end:
        pump(0.2)
    pump(1.0)
    cache.read(app)
    root = key(app)
    root_holder[0] = root
    print("read the tree once: %d elements" % len(cache.nodes))

    card = wait_for("the triad card", lambda: cache.find(root, {"三和弦听辨"}))
    press(card)
    mode = wait_for("the practice-mode chip",
                    lambda: cache.find(root, {"训练模式 · 不限时重听"}, role="radio button"))
    press(mode)
    start = wait_for("the start button", lambda: cache.find(root, {"开始聆听"}))
    press(start)
    print("configuration reached the cache")

    known = {"返回类别", "再听一次题目", "设置"}
    wait_for("the enabled listen-again button", lambda: cache.find(root, {"再听一次题目"}))

    def an_answer():
        for k in cache.reachable(root):
            node = cache.nodes[k]
            if node["role"] == "push button" and node["name"] not in known:
                acc = cache.find(root, {node["name"]})
                if acc is not None:
                    return acc
        return None

    answer = wait_for("an answer button", an_answer)
    print("answering: pressing", answer.name)
    press(answer)
    wait_for("the replay button", lambda: cache.find(root, {"重听参照与答案", "重听原始 / EQ 对照"}))
    wait_for("the next button", lambda: cache.find(root, {"下一题", "结束练习"}))
    print("reveal reached the cache")
    pump(0.5)
    print("announced:", " | ".join(cache.announced) if cache.announced else "(nothing)")
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
