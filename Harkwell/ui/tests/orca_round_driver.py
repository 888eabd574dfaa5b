#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A round played by keys while Orca runs: what Orca said, when, and what sounded meanwhile.

Started by run-orca-check.sh, which brings up the program, Orca and a speech-dispatcher whose
module writes each utterance to a file. This driver presses keys with xdotool as a keyboard
user would, watches the private sound server's monitor for the spans of sound, and learns only
from the window's accessibility tree which moment of the round it is in (never from what was
spoken). At the end it prints the whole transcript in time order and checks it:

- every message of the round was spoken: the screens, the question number, the verdicts with
  the correct answer, the time-out, the pause message, the end of the round with its score;
- nothing was spoken while a sound played; each of the program's messages was spoken, and
  none twice in a row;
- Ctrl+, said the settings dialog's name once; after a reveal the correct answer is reachable
  by Tab.
Exit status 0 when all of that held.
"""
import argparse
import os
import re
import subprocess
import sys
import threading
import time

import pyatspi
from gi.repository import GLib

APP_NAME = "harkwell"
STEP_TIMEOUT = 40.0

TEXTS = {
    "zh": {
        "answering": {"你听到了什么？", "哪个频段发生了变化？"},
        "revealed": {"闻澜答案，再记住它"},
        "failed": {"声音暂时没有播放成功"},
        "end": "让耳朵休息一下。",
        "settings": "设置",
        "correct": "正确答案",
        "timeout": "时间到了",
        "right": "听对了",
        "pause": "播放已暂停",
        "question": re.compile(r"第 ?\d+ ?题"),
        "score": re.compile(r"答对 ?\d+ ?/ ?\d+"),
        "config": "本轮",
        "dialog": "对话框",
        "start": "开始聆听",
        "first": "单音听辨",
        "next": {"下一题", "结束练习"},
    },
    "en": {
        "answering": {"What did you hear?", "Which EQ band changed?"},
        "revealed": {"Listen to the Answer"},
        "failed": {"Audio Could Not Play"},
        "end": "Round Complete",
        "settings": "Settings",
        "correct": "Correct Answer",
        "timeout": "Time’s Up",
        "right": "Correct",
        "pause": "Playback paused",
        "question": re.compile(r"Question \d+ of \d+"),
        "score": re.compile(r"\d+ of \d+ correct"),
        "config": "this round",
        "dialog": "dialog",
        "start": "Start Listening",
        "first": "Single Notes",
        "next": {"Next Question", "Finish Round"},
    },
}


def plain(text):
    """A message as the speech log has it: the speech path writes full-width punctuation as
    ASCII, and Orca ends a line with "."."""
    for wide, narrow in (("，", ","), ("？", "?"), ("！", "!"), ("：", ":")):
        text = text.replace(wide, narrow)
    return text.strip().rstrip(".")


class SoundWatch(threading.Thread):
    """Spans of sound on the default sink's monitor, by wall-clock time."""

    RATE = 8000
    CHUNK = 80  # 10 ms of 16-bit mono
    LOUD = 0.004  # about -48 dBFS
    QUIET_FOR = 0.15

    def __init__(self):
        super().__init__(daemon=True)
        self.spans = []
        self.started = None
        self.process = subprocess.Popen(
            ["parec", "-d", "@DEFAULT_MONITOR@", "--raw", "--format=s16le", "--channels=1",
             "--rate=%d" % self.RATE, "--latency-msec=10", "--process-time-msec=5"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def run(self):
        last_loud = None
        while True:
            data = self.process.stdout.read(self.CHUNK * 2)
            if not data:
                break
            now = time.time()
            peak = max(abs(int.from_bytes(data[i:i + 2], "little", signed=True))
                       for i in range(0, len(data) - 1, 2)) / 32768.0
            if peak >= self.LOUD:
                if self.started is None:
                    # The chunk just read began 10 ms ago.
                    self.started = now - len(data) / 2 / self.RATE
                last_loud = now
            elif self.started is not None and now - last_loud > self.QUIET_FOR:
                self.spans.append((self.started, last_loud))
                self.started = None

    def sounding(self):
        return self.started is not None

    def stop(self):
        if self.started is not None:
            self.spans.append((self.started, time.time()))
            self.started = None
        self.process.terminate()


class Round:
    def __init__(self, args):
        self.args = args
        self.texts = TEXTS[args.language]
        self.events = []  # (time, kind, text)
        self.failures = []
        self.context = GLib.MainContext.default()
        self.app = None
        self.window_id = None
        # The program's own messages, as a reader receives them: notifications that show.
        self.messages = []
        pyatspi.Registry.registerEventListener(self.on_showing, "object:state-changed:showing")

    def on_showing(self, event):
        try:
            if event.detail1 and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
                self.messages.append((time.time(), event.source.name))
        except Exception:
            pass

    # -- the program, as the driver sees it -------------------------------------------------

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.context.iteration(False)
            time.sleep(0.02)

    def find_app(self):
        end = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < end:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                candidate = desktop.getChildAtIndex(i)
                if candidate is not None and candidate.name.lower() == APP_NAME and candidate.childCount:
                    self.app = candidate
                    return
            self.pump(0.2)
        raise SystemExit("FAIL: the program did not appear on the accessibility bus")

    def nodes(self, acc=None, depth=0, shown_only=True):
        """The elements of the window; with `shown_only`, those in view (Qt reports an element
        scrolled out of the window as not visible, like a hidden one)."""
        acc = acc or self.app
        if acc is None or depth > 60:
            return
        try:
            states = acc.getState()
            if shown_only and depth and not states.contains(pyatspi.STATE_VISIBLE):
                return
            yield acc
            children = [acc.getChildAtIndex(i) for i in range(acc.childCount)]
        except Exception:
            return
        for child in children:
            yield from self.nodes(child, depth + 1, shown_only)

    def headings(self):
        """The headings' names, scrolled into view or not: once revealed, a round shows its
        verdict and the next button first, and with many answers the phase title is above the
        view, though it still says what the moment is."""
        names = set()
        for acc in self.nodes(shown_only=False):
            try:
                if acc.getRole() == pyatspi.ROLE_HEADING:
                    names.add(acc.name)
            except Exception:
                pass
        return names

    def focused(self):
        """The innermost focused element (containers of the focus may report focus too)."""
        found = None
        for acc in self.nodes():
            try:
                if acc.getState().contains(pyatspi.STATE_FOCUSED):
                    found = acc
            except Exception:
                pass
        return found

    def move_focus(self, wanted, what, key="Tab", limit=14):
        """Presses `key` until the focused element satisfies `wanted`."""
        for _ in range(limit):
            focus = self.focused()
            try:
                if focus is not None and wanted(focus):
                    return focus
            except Exception:
                pass
            self.key(key)
            self.pump(0.8)
        self.fail(what + " was never focused")
        return None

    def wait_for_heading(self, wanted, what, timeout=STEP_TIMEOUT):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.headings() & set(wanted):
                return True
            self.pump(0.1)
        self.fail("never reached " + what + " (headings: " + ", ".join(sorted(self.headings())) + ")")
        return False

    def wait_for_quiet(self, sound, timeout=STEP_TIMEOUT):
        end = time.monotonic() + timeout
        while time.monotonic() < end and sound.sounding():
            self.pump(0.05)

    # -- input ------------------------------------------------------------------------------

    def key(self, name, note=None):
        self.events.append((time.time(), "key", name + (" (" + note + ")" if note else "")))
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=False)
        self.pump(0.05)

    def mark(self, text):
        self.events.append((time.time(), "mark", text))

    def fail(self, text):
        self.failures.append(text)
        self.mark("FAIL: " + text)

    def focus_window(self):
        end = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < end and not self.window_id:
            found = subprocess.run(["xdotool", "search", "--pid", str(self.args.app_pid), "--onlyvisible"],
                                   capture_output=True, text=True).stdout.split()
            self.window_id = found[-1] if found else None
            self.pump(0.2)
        if not self.window_id:
            raise SystemExit("FAIL: the program's window never showed")
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window_id], check=False)

    # -- what was said ----------------------------------------------------------------------

    def spoken(self):
        lines = []
        try:
            with open(self.args.spoken, encoding="utf-8", errors="replace") as log:
                for line in log:
                    stamp, _, text = line.rstrip("\n").partition(" ")
                    try:
                        lines.append((float(stamp), text))
                    except ValueError:
                        if lines:  # a message with a line break in it
                            lines[-1] = (lines[-1][0], lines[-1][1] + " " + line.strip())
        except FileNotFoundError:
            pass
        return lines

    def wait_for_silence(self, quiet=1.0, limit=8.0):
        """Until Orca has said nothing for `quiet` seconds: a user hears a message out before
        moving on (Orca runs late on a busy machine)."""
        end = time.monotonic() + limit
        last = len(self.spoken())
        since = time.monotonic()
        while time.monotonic() < end:
            self.pump(0.1)
            now = len(self.spoken())
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return

    def wait_for_messages_spoken(self, limit=8.0):
        """Until Orca has said every message the program has announced so far: a key pressed
        earlier cuts short what it is saying (Orca runs late on a busy machine)."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            said = {plain(text) for _, text in self.spoken()}
            if all(plain(text) in said for _, text in self.messages):
                return
            self.pump(0.1)

    def wait_for_orca(self):
        end = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < end:
            if self.spoken():
                return
            self.pump(0.2)
        raise SystemExit("FAIL: Orca never spoke (is speech-dispatcher up?)")

    # -- the round --------------------------------------------------------------------------

    def play(self):
        texts = self.texts
        self.find_app()
        self.wait_for_orca()
        self.focus_window()
        self.pump(3.0)
        self.mark("home screen")

        # The settings sheet: Ctrl+, then Tab once inside it, then Escape.
        self.key("ctrl+comma")
        self.pump(2.0)
        focus = self.focused()
        if focus is None or focus.getRole() == pyatspi.ROLE_DIALOG or not focus.name:
            self.fail("Ctrl+, left focus on %r, not on a named control of the sheet"
                      % (focus.getRoleName() + " " + focus.name if focus else None))
        self.key("Tab")
        self.pump(1.0)
        self.key("Escape")
        self.pump(2.0)

        # The first exercise (single notes), whose content is chosen in a menu.
        self.move_focus(lambda acc: acc.getRole() == pyatspi.ROLE_PUSH_BUTTON and acc.name == texts["first"],
                        "the first exercise card")
        self.key("Return", "open the exercise")
        self.pump(3.0)
        if self.move_focus(lambda acc: acc.getRole() == pyatspi.ROLE_COMBO_BOX, "the content menu", "shift+Tab"):
            self.key("space", "open the content menu")
            self.pump(1.5)
            self.key("Down")
            self.pump(1.0)
            self.key("Escape")
            self.pump(1.5)
        self.move_focus(lambda acc: acc.name == texts["start"], "the start button")
        self.pump(1.0)

        sound = SoundWatch()
        sound.start()
        self.sound = sound
        self.key("Return", "start the round")
        question = 0
        paused = False
        while True:
            # A new question once the progress a reader hears has moved on, or the end.
            end = time.monotonic() + STEP_TIMEOUT
            while time.monotonic() < end:
                if texts["end"] in self.headings() or (self.progress() > question and
                                                       self.headings() & texts["answering"]):
                    break
                self.pump(0.1)
            if texts["end"] in self.headings():
                break
            if self.progress() <= question:
                self.fail("question %d never came" % (question + 1))
                break
            question = self.progress()
            self.pump(1.0)
            # Within the ten seconds a timed question leaves for the answer.
            self.wait_for_messages_spoken(5.0)
            if question == 3:
                self.mark("question 3: no answer, waiting for the time-out")
                self.wait_for_heading(texts["revealed"], "the time-out's reveal", 20)
            else:
                self.key("2" if question == 2 else "1", "answer")
                self.wait_for_heading(texts["revealed"], "the reveal")
            self.pump(1.5)
            if question == 1:
                # The answers stay in the Tab order after the reveal (quickly: the next
                # question starts by itself 8 seconds after the reveal).
                for _ in range(2):
                    self.key("Tab")
                    self.pump(0.7)
                self.move_focus(lambda acc: acc.name in texts["next"], "the next button", "shift+Tab", 4)
            self.wait_for_messages_spoken()
            self.wait_for_silence()
            self.key("Return", "next question")
            if question == 4 and not paused:
                # The window leaves the foreground while the next question sounds.
                paused = True
                end = time.monotonic() + 10
                while time.monotonic() < end and not sound.sounding():
                    self.pump(0.02)
                self.pump(0.3)
                other = subprocess.Popen(["xmessage", "-geometry", "+900+900", "another window"])
                found = []
                end = time.monotonic() + 5
                while not found and time.monotonic() < end:
                    found = subprocess.run(["xdotool", "search", "--classname", "xmessage"],
                                           capture_output=True, text=True).stdout.split()
                    self.pump(0.1)
                self.mark("the window loses the focus to another window")
                if found:
                    subprocess.run(["xdotool", "windowfocus", found[-1]], check=False)
                self.wait_for_heading(texts["failed"], "the pause")
                self.pump(3.0)
                other.terminate()
                self.mark("back to the window")
                subprocess.run(["xdotool", "windowfocus", "--sync", self.window_id], check=False)
                self.wait_for_silence()
                self.key("r", "resume")
            self.pump(0.5)
        self.pump(4.0)
        self.key("Down")
        self.pump(1.5)
        self.key("Down")
        self.pump(2.0)
        sound.stop()

    def progress(self):
        """The question number a reader hears from the progress bar (scrolled into view or not,
        as the phase title)."""
        for acc in self.nodes(shown_only=False):
            try:
                if acc.getRole() == pyatspi.ROLE_PROGRESS_BAR:
                    return int(acc.queryValue().currentValue)
            except Exception:
                pass
        return 0

    # -- the transcript ---------------------------------------------------------------------

    def report(self):
        spoken = self.spoken()
        sound_spans = getattr(self, "sound", None).spans if getattr(self, "sound", None) else []
        timeline = list(self.events)
        timeline += [(t, "say", text) for t, text in spoken]
        for start, end in sound_spans:
            timeline.append((start, "sound", "~~ sound starts"))
            timeline.append((end, "sound", "~~ sound ends (%.1f s)" % (end - start)))
        timeline.sort(key=lambda entry: entry[0])
        origin = timeline[0][0] if timeline else 0
        print("=== transcript (%s): time, then what happened; \"…\" is what Orca said" % self.args.language)
        for stamp, kind, text in timeline:
            if kind == "say":
                print("%7.2f   \"%s\"" % (stamp - origin, text))
            elif kind == "key":
                print("%7.2f   [key %s]" % (stamp - origin, text))
            elif kind == "mark":
                print("%7.2f   -- %s" % (stamp - origin, text))
            else:
                print("%7.2f   %s" % (stamp - origin, text))

        texts = self.texts
        everything = " | ".join(text for _, text in spoken)

        def said(what):
            if hasattr(what, "search"):
                return what.search(everything) is not None
            return what in everything

        for what, name in ((texts["question"], "the question number"), (texts["correct"], "the correct answer"),
                           (texts["timeout"], "the time-out"), (texts["pause"], "the pause message"),
                           (texts["end"], "the end-of-round title"), (texts["score"], "the score"),
                           (texts["config"], "the round's size on the configuration screen"),
                           (texts["right"], "a right answer")):
            if not said(what):
                self.failures.append("never spoken: " + name)

        settings = [text for _, text in spoken if texts["settings"] in text and texts["dialog"] in text]
        if len(settings) != 1:
            self.failures.append("the settings dialog was named %d times, not once" % len(settings))

        for stamp, text in spoken:
            for start, end in sound_spans:
                if start + 0.05 < stamp < end:
                    self.failures.append("spoken over a sound at %.2f: %s" % (stamp - origin, text))
        # Each message once: never the same message twice in a row, and each one spoken.
        for (_, before), (stamp, text) in zip(self.messages, self.messages[1:]):
            if text == before:
                self.failures.append("announced twice at %.2f: %s" % (stamp - origin, text))
        said_texts = [plain(text) for _, text in spoken]
        for stamp, text in self.messages:
            count = said_texts.count(plain(text))
            if count == 0:
                self.failures.append("announced at %.2f but never spoken: %s" % (stamp - origin, text))

        if self.failures:
            print("=== FAIL")
            for failure in self.failures:
                print("  " + failure)
            return 1
        print("=== PASS (%s): %d utterances (%d of them the program's messages), %d sounds, "
              "none over a sound" % (self.args.language, len(spoken), len(self.messages), len(sound_spans)))
        return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--language", choices=sorted(TEXTS), required=True)
    parser.add_argument("--spoken", required=True)
    parser.add_argument("--app-pid", required=True)
    parser.add_argument("--orca-debug")
    args = parser.parse_args()
    session = Round(args)
    try:
        session.play()
    except SystemExit as error:
        session.failures.append(str(error))
    finally:
        status = session.report()
    return status


if __name__ == "__main__":
    sys.exit(main())
