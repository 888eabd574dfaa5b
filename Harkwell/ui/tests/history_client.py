#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The practice history through the real window, as a keyboard user keeps, reads, exports and
deletes it.

  history_client.py LANGUAGE play      turns the history on in Settings, plays three rounds of
                                       single notes and reads the progress screen
  history_client.py LANGUAGE reopened  after a restart: the progress screen still shows them;
                                       exports CSV through Settings' file dialog, deletes the
                                       history and reads the progress screen's empty state

Keys go to the window with xdotool; what the window says is read through AT-SPI, and checked
against the history file itself (python's sqlite3) and the exported CSV (python's csv). Run it
through run-history-check.sh, which sets HOME, XDG_DATA_HOME and the language; exit status 0
when every check held.
"""
import csv
import json
import os
import re
import sqlite3
import subprocess
import sys
import time
from pathlib import Path

import pyatspi
from window_client import xdotool, find_app, window_id

STEP_TIMEOUT = 30.0
ROUNDS = 3
HERE = Path(__file__).resolve().parent
TABLE = json.loads((HERE / "../../model/TranslationTable.json").read_text(encoding="utf-8"))
ENGLISH = dict(map(tuple, TABLE["wholeTexts"]))
HISTORY = Path(os.environ["XDG_DATA_HOME"]) / "harkwell" / "history.sqlite"
language = "zh"
results = []


def t(text):
    return ENGLISH[text] if language == "en" else text


def fmt(pattern, *values):
    text = t(pattern)
    for index, value in reversed(list(enumerate(values, 1))):
        text = text.replace(f"%{index}", str(value))
    return text


def check(what, ok, detail=""):
    results.append((what, bool(ok)))
    print(f"{'PASS' if ok else 'FAIL'}  {what}{'' if ok or not detail else ' — ' + str(detail)}", flush=True)
    return ok








def walk(node, depth=0):
    """Every element under node, depth first."""
    if node is None or depth > 80:
        return
    yield node
    try:
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return
    for child in children:
        yield from walk(child, depth + 1)


def safe(call, default=None):
    try:
        return call()
    except Exception:
        return default


class Window:
    def __init__(self):
        self.app = find_app(STEP_TIMEOUT)
        self.wid = window_id(STEP_TIMEOUT)
        # Keys are typed (XTEST) into the focused window: Qt takes no shortcut from a sent event.
        xdotool("windowfocus", "--sync", self.wid)

    def key(self, name):
        xdotool("key", "--clearmodifiers", name)
        time.sleep(0.15)

    def nodes(self):
        """The program's elements, in every window it shows (the file dialog may be its own)."""
        for i in range(self.app.childCount):
            yield from walk(self.app.getChildAtIndex(i))

    def names(self):
        return [name for name in (safe(lambda n=n: n.name, "") for n in self.nodes()) if name]

    def focus(self):
        """The deepest focused element: a focus scope around it (a popup) says focused too."""
        found = None
        for node in self.nodes():
            if safe(lambda: node.getState().contains(pyatspi.STATE_FOCUSED)) and \
                    safe(node.getRoleName) not in ("frame", "window", "dialog"):
                found = node
        return found

    def wait_focus(self, accept, what, timeout=STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        node = None
        while time.monotonic() < deadline:
            node = self.focus()
            if node is not None and safe(lambda: accept(node), False):
                return node
            time.sleep(0.2)
        raise SystemExit(f"{what}: focus on {safe(lambda: node.name) if node else 'nothing'}")

    def tab_to(self, name, what, key="Tab", steps=30):
        for _ in range(steps):
            node = self.focus()
            if node is not None and safe(lambda: node.name) == name:
                return node
            self.key(key)
        return self.wait_focus(lambda n: n.name == name, what, 2)

    def wait_names(self, accept, what, timeout=STEP_TIMEOUT):
        """The names shown, once accept takes them."""
        deadline = time.monotonic() + timeout
        names = []
        while time.monotonic() < deadline:
            names = self.names()
            if accept(names):
                return names
            time.sleep(0.3)
        check(what, False, f"the window says {names[:60]}")
        return names


def history_rows():
    """What the history file holds, read as another program would."""
    if not HISTORY.exists():
        return None
    with sqlite3.connect(f"file:{HISTORY}?mode=ro", uri=True) as db:
        answers = db.execute("SELECT answer, chosen, correct, question_id FROM answers").fetchall()
        rounds = [row[0] for row in db.execute("SELECT round_key FROM rounds")]
        others = sum(db.execute(f"SELECT count(*) FROM {table}").fetchone()[0]
                     for table in ("items", "exercises", "confusions"))
    return {"answers": answers, "rounds": rounds, "others": others}


def wait_answers(count):
    deadline = time.monotonic() + STEP_TIMEOUT
    rows = None
    while time.monotonic() < deadline:
        rows = safe(history_rows)
        if rows is not None and len(rows["answers"]) == count:
            return rows
        time.sleep(0.3)
    return rows


# --- the screens -------------------------------------------------------------------------------

def open_settings(window):
    """Ctrl+, and the sheet's first control has focus, inside the settings dialog."""
    title = t("设置")
    for _ in range(3):
        window.key("ctrl+comma")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            node = window.focus()
            parent = node
            while parent is not None and safe(parent.getRoleName) != "dialog":
                parent = safe(lambda: parent.parent)
            if parent is not None and safe(lambda: parent.name) == title:
                return
            time.sleep(0.2)
    chain, node = [], window.focus()
    while node is not None and len(chain) < 12:
        chain.append(f"{safe(node.getRoleName)}:{safe(lambda: node.name)}")
        node = safe(lambda: node.parent)
    raise SystemExit(f"Ctrl+, opened no settings: focus on {' < '.join(chain)}; {window.names()}")


def turn_history_on(window):
    open_settings(window)
    switch = window.tab_to(t("记录练习历史"), "the history switch")
    check("Settings: the history switch starts off",
          not switch.getState().contains(pyatspi.STATE_CHECKED))
    window.key("space")
    time.sleep(0.5)
    check("Settings: Space turns \"" + t("记录练习历史") + "\" on",
          window.focus().getState().contains(pyatspi.STATE_CHECKED))
    window.key("Escape")
    # The sheet gives focus back to the settings button; the first card is the next stop.
    window.wait_focus(lambda n: n.name == t("设置"), "the settings button after the sheet")
    window.tab_to(t("单音听辨"), "the first card")


def open_single_notes(window):
    """From home, the first card in the practice mode, started by keys (focus comes back to the
    first card on the home screen)."""
    practice = t("训练模式 · 不限时重听")
    start = t("开始聆听")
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
    window.tab_to(start, "the start button", steps=6)
    window.key("Return")


def play_round(window, number):
    """A whole round, answered by digit keys; how many questions it had."""
    next_names = {"zh": ("下一题", "结束练习"), "en": ("Next Question", "Finish Round")}[language]
    row_prefix = {"zh": "第 1 题", "en": "Question 1,"}[language]
    open_single_notes(window)
    for question in range(1, 12):
        node = window.wait_focus(lambda n: n.name.startswith(row_prefix)
                                 or (n.getRoleName() == "push button"
                                     and n.getState().contains(pyatspi.STATE_ENABLED)
                                     and n.name not in next_names), f"round {number} question {question}")
        if node.name.startswith(row_prefix):
            break
        # Answers by their digit: the first, second or third, so that some are missed.
        digit = 1 + (question + number) % 3
        window.key(str(digit))
        window.wait_focus(lambda n: n.name in next_names, f"round {number} revealed {question}")
        window.key("Return")
    window.key("Escape")
    time.sleep(0.5)
    return question - 1


def open_progress(window):
    # The button sits between the settings button (where focus is after the sheet) and the
    # first card (where it is after a round).
    node = window.focus()
    after_settings = node is not None and safe(lambda: node.name) == t("设置")
    window.tab_to(t("练习进度"), "the progress button", key="Tab" if after_settings else "shift+Tab", steps=8)
    window.key("Return")
    back = t("← 返回").strip("← ")
    window.wait_focus(lambda n: n.name in (back, t("← 返回")), "the progress screen")
    time.sleep(1)


def close_progress(window):
    window.key("Escape")
    time.sleep(0.5)


def expected_confusions(rows):
    counts = {}
    for answer, chosen, correct, _ in rows["answers"]:
        if not correct:
            counts[(answer, chosen)] = counts.get((answer, chosen), 0) + 1
    return sorted(counts.values(), reverse=True)


def confusion_times(names):
    """The counts of the asked × answered table's lines, as the screen says them."""
    if language == "en":
        pattern = re.compile(r"^.+ (?:called .+ |timed out )(?:(\d+) times|(once))$")
    else:
        pattern = re.compile(r"^.+ (?:被答成 .+，|超时未答 )(\d+) 次$()")
    times = []
    for name in names:
        found = pattern.match(name)
        if found:
            times.append(1 if found.group(2) else int(found.group(1)))
    return times


def check_progress(window, rows, moment, session):
    """The progress screen against the history file: the four windows, the table, the weakest."""
    asked = len(rows["answers"])
    right = sum(row[2] for row in rows["answers"])
    percent = int(100 * right / asked + 0.5)
    shown = {}
    for window_title in ("本次", "今天", "最近 7 天", "全部"):
        counted = session or window_title != "本次"
        shown[window_title] = fmt("%1：正确率 %2 %，共 %3 题", t(window_title), percent, asked) if counted \
            else fmt("%1：还没有答题", t(window_title))
    names = window.wait_names(lambda ns: all(text in ns for text in shown.values()),
                              f"{moment}: the progress screen shows {asked} answers")
    for text in shown.values():
        check(f"{moment}: the progress screen says “{text}”", text in names)
    expected = expected_confusions(rows)
    times = confusion_times(names)
    check(f"{moment}: the asked × answered table has the file's lines {expected[:8]}",
          times == expected[:8], f"the screen has {times}")
    missed_items = len({row[3] for row in rows["answers"] if not row[2]})
    weak = [name for name in names if re.search(r"(, missed \d+ of \d+, play|，答错 \d+ / \d+ 次，播放)$", name)]
    check(f"{moment}: the weakest items are listed", (len(weak) > 0) == (missed_items > 0),
          f"{len(weak)} rows for {missed_items} missed items")
    trend = fmt("最近 30 天：练习了 %1 天，共 %2 题，正确率 %3 %", 1, asked, percent)
    check(f"{moment}: the chart says “{trend}”", trend in names)


def export_csv(window):
    """Settings' Export…, the file dialog's own proposal accepted with Return."""
    home = Path(os.environ["HOME"])
    open_settings(window)
    window.tab_to(t("导出…"), "the export button")
    window.key("space")
    time.sleep(2)
    # The dialog proposes harkwell-history.csv in Documents; its own export button takes it.
    window.tab_to(t("导出"), "the file dialog's export button")
    window.key("space")
    deadline = time.monotonic() + STEP_TIMEOUT
    found = []
    while time.monotonic() < deadline and not found:
        found = sorted(home.rglob("*.csv"))
        time.sleep(0.3)
    outcome = t("练习历史已导出。")
    window.wait_names(lambda ns: outcome in ns, "the settings say the export is done")
    check(f"Export: “{outcome}”", outcome in window.names())
    window.key("Escape")
    time.sleep(0.5)
    return found


def delete_all(window):
    open_settings(window)
    window.tab_to(t("删除全部历史"), "the delete button")
    window.key("space")
    window.wait_focus(lambda n: n.name == t("删除"), "the confirmation")
    check("Delete all history asks first", t("删除全部练习历史？删除后无法恢复。") in window.names())
    window.key("space")
    outcome = t("练习历史已全部删除。")
    window.wait_names(lambda ns: outcome in ns, "the settings say the history is deleted")
    check(f"Delete all history: “{outcome}”", outcome in window.names())
    window.key("Escape")
    window.wait_focus(lambda n: n.name == t("设置"), "the settings button after the sheet")


# --- the two runs ------------------------------------------------------------------------------

def play(window):
    turn_history_on(window)
    played = [play_round(window, number) for number in range(1, ROUNDS + 1)]
    check(f"three whole rounds played by keys: {played} questions", len(played) == 3 and all(played))
    rows = wait_answers(sum(played))
    check(f"the history file holds {sum(played)} answers in {ROUNDS} rounds",
          rows is not None and len(rows["answers"]) == sum(played) == 30 and len(rows["rounds"]) == ROUNDS,
          None if rows is None else f"{len(rows['answers'])} answers, {len(rows['rounds'])} rounds")
    if rows is None:
        return
    open_progress(window)
    check_progress(window, rows, "after three rounds", session=True)
    close_progress(window)
    (Path(os.environ["XDG_DATA_HOME"]) / "rounds.json").write_text(json.dumps(rows["rounds"]))


def reopened(window):
    rows = history_rows()
    check("after a restart the file still holds 30 answers", rows is not None and len(rows["answers"]) == 30)
    if rows is None:
        return
    open_progress(window)
    check_progress(window, rows, "after a restart", session=False)
    close_progress(window)

    exported = export_csv(window)
    check("Export… wrote one CSV file", len(exported) == 1, [str(path) for path in exported])
    if exported:
        with open(exported[0], newline="", encoding="utf-8") as file:
            table = list(csv.reader(file))
        header, body = table[0], table[1:]
        check(f"the CSV opens: a header and 30 rows ({exported[0].name})",
              "answered_at" in header and len(body) == 30 and all(len(row) == len(header) for row in body),
              f"{len(body)} rows")
        column = {name: index for index, name in enumerate(header)}
        if {"round", "correct"} <= column.keys():
            check("the CSV has the three rounds and the file's right answers",
                  len({row[column["round"]] for row in body}) == 3
                  and sum(row[column["correct"]] == "true" for row in body) == sum(r[2] for r in rows["answers"]))

    delete_all(window)
    after = wait_answers(0)
    check("after Delete all history the file holds no answers",
          after is None or (len(after["answers"]) == 0 and not after["rounds"] and after["others"] == 0),
          after and f"{len(after['answers'])} answers")
    keys = json.loads((Path(os.environ["XDG_DATA_HOME"]) / "rounds.json").read_text())
    leftovers = [path.name for path in HISTORY.parent.glob("*")
                 if any(key.encode() in path.read_bytes() for key in keys)]
    check("no round of the deleted history is left in its files", not leftovers, leftovers)
    open_progress(window)
    empty = t("还没有练习历史")
    names = window.wait_names(lambda ns: empty in ns, "the progress screen shows the empty state")
    check(f"the progress screen shows “{empty}”", empty in names)
    check("and no answers", not any(name.startswith(t("全部") + ("：" if language == "zh" else ": ")) and
                                    "%" in name for name in names))
    close_progress(window)


def main():
    global language
    language, phase = sys.argv[1], sys.argv[2]
    window = Window()
    window.wait_focus(lambda n: n.getRoleName() != "", "the home screen")
    {"play": play, "reopened": reopened}[phase](window)
    # Quits as a user does; the script waits for the program to end.
    window.key("ctrl+q")
    failed = [what for what, ok in results if not ok]
    return 1 if failed or not results else 0


if __name__ == "__main__":
    sys.exit(main())
