#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Plays a round of an EQ level in the real window by keys, records what the sink heard, and
checks each question from the recording: the plain sound and the changed one both sound, the
changed one differs from the plain one most in the band(s) the revealed answer names, in the
named direction, and both are equally loud.

Sends keys with xdotool, reads focus and the verdict through AT-SPI, records the private
server's sink monitor with parec. Run it through run-eq-check.sh:
  eq_round_client.py LANGUAGE LEVEL-LABEL-PREFIX RECORDING
Prints PASS/FAIL a check; exit status 0 when every check passed.
"""
import array
import cmath
import ctypes
import ctypes.util
import math
import re
import subprocess
import sys
import time

import pyatspi
from window_client import xdotool, find_app, window_id, focused

STEP_TIMEOUT = 30.0
RATE = 44100
# The pulse server's null sink (Harkwell/audio/tests/private-server.pa).
MONITOR = "harkwell_null.monitor"
THIRD_OCTAVES = [31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600,
                 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000]
# 0.1 LU by libebur128; the plain RMS level, which weighs bands unlike a listener, gets 0.5 dB.
LOUDNESS_TOLERANCE = {"LUFS": 0.1, "dBFS RMS": 0.5}
results = []


def check(name, passed, detail=""):
    results.append(passed)
    print(f"{'PASS' if passed else 'FAIL'} {name}{': ' + detail if detail else ''}", flush=True)










def label_texts(node, depth=0, found=None):
    found = [] if found is None else found
    if node is None or depth > 80:
        return found
    try:
        if node.getRoleName() == "label" and node.name:
            found.append(node.name)
        for i in range(node.childCount):
            label_texts(node.getChildAtIndex(i), depth + 1, found)
    except Exception:
        pass
    return found


class Window:
    def __init__(self, app, wid):
        self.app, self.wid = app, wid

    def frame(self):
        return self.app.getChildAtIndex(0)

    def key(self, name):
        xdotool("key", "--window", self.wid, "--clearmodifiers", name)
        time.sleep(0.15)

    def focus(self):
        return focused(self.frame())

    def wait_focus(self, accept, what, timeout=STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        node = None
        while time.monotonic() < deadline:
            node = self.focus()
            if node is not None and accept(node):
                return node
            time.sleep(0.2)
        raise SystemExit(f"{what}: focus on {node.name if node else 'nothing'}, "
                         f"the screen says {label_texts(self.frame())[:12]}")

    def step_to(self, accept, keys, what, tries=40):
        for _ in range(tries):
            node = self.focus()
            if node is not None and accept(node):
                return node
            self.key(keys)
        return self.wait_focus(accept, what, timeout=1)


# ---- What the recording says ----

def fft(values):
    """Radix-2, in place on a list of complex numbers of a power of two's length."""
    n = len(values)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            values[i], values[j] = values[j], values[i]
    size = 2
    while size <= n:
        step = cmath.exp(-2j * math.pi / size)
        half = size // 2
        twiddles = [step ** k for k in range(half)]
        for start in range(0, n, size):
            for k in range(half):
                a = values[start + k]
                b = values[start + k + half] * twiddles[k]
                values[start + k] = a + b
                values[start + k + half] = a - b
        size *= 2
    return values


def band_levels(samples, frame=16384):
    """Welch power in each third-octave band, in dB."""
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / frame) for i in range(frame)]
    power = [0.0] * (frame // 2)
    frames = 0
    for start in range(0, len(samples) - frame + 1, frame // 2):
        spectrum = fft([complex(samples[start + i] * window[i]) for i in range(frame)])
        for k in range(frame // 2):
            power[k] += abs(spectrum[k]) ** 2
        frames += 1
    levels = []
    for centre in THIRD_OCTAVES:
        low, high = centre * 2 ** (-1 / 6), centre * 2 ** (1 / 6)
        bins = range(max(1, int(low * frame / RATE)), int(high * frame / RATE) + 1)
        energy = sum(power[k] for k in bins) / max(frames, 1)
        levels.append(10 * math.log10(energy + 1e-30))
    return levels


_ebur128 = None


def loudness(samples):
    """Integrated loudness by libebur128 (LUFS), or the plain RMS level (dBFS) without it."""
    global _ebur128
    if _ebur128 is None:
        name = ctypes.util.find_library("ebur128")
        _ebur128 = ctypes.CDLL(name) if name else False
        if _ebur128:
            _ebur128.ebur128_init.restype = ctypes.c_void_p
            _ebur128.ebur128_init.argtypes = [ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
            _ebur128.ebur128_add_frames_float.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_float),
                                                          ctypes.c_size_t]
            _ebur128.ebur128_loudness_global.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
            _ebur128.ebur128_destroy.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
    if _ebur128:
        state = ctypes.c_void_p(_ebur128.ebur128_init(1, RATE, (1 << 2) | (1 << 0)))
        buffer = (ctypes.c_float * len(samples))(*samples)
        _ebur128.ebur128_add_frames_float(state, buffer, len(samples))
        value = ctypes.c_double()
        _ebur128.ebur128_loudness_global(state, ctypes.byref(value))
        _ebur128.ebur128_destroy(ctypes.byref(state))
        return value.value, "LUFS"
    rms = math.sqrt(sum(x * x for x in samples) / max(len(samples), 1))
    return 20 * math.log10(rms + 1e-30), "dBFS RMS"


def sounding_parts(samples, start_second, end_second):
    """Runs of sound at least half a second long between two moments, as (first, last) samples;
    10 ms blocks above -50 dBFS sound."""
    block = RATE // 100
    first_block = max(0, int(start_second * 100))
    last_block = min(len(samples) // block, int(end_second * 100))
    parts, begun = [], None
    for b in range(first_block, last_block + 1):
        chunk = samples[b * block:(b + 1) * block]
        loud = bool(chunk) and math.sqrt(sum(x * x for x in chunk) / len(chunk)) > 10 ** (-50 / 20)
        if loud and begun is None:
            begun = b
        elif not loud and begun is not None:
            if b - begun >= 50:
                parts.append((begun * block, b * block))
            begun = None
    return parts


def named_bands(text):
    """The (Hz, +1 or -1) pairs a label such as "2 kHz ↑", "1.6 kHz +9 dB" or
    "125 Hz −6 dB + 2 kHz +6 dB" names."""
    bands = []
    for number, unit, arrow in re.findall(r"([\d.]+)\s*(k?Hz)\s*([↑↓]|[+−-](?=\s*[\d.]+\s*dB))", text):
        hz = float(number) * (1000 if unit == "kHz" else 1)
        bands.append((min(THIRD_OCTAVES, key=lambda c: abs(math.log(c / hz))), 1 if arrow in "↑+" else -1))
    return bands


def judge(number, samples, start, end, answer_text):
    name = f"question {number}"
    parts = sounding_parts(samples, start, end)
    check(f"{name}: plain and changed both heard", len(parts) >= 2,
          f"{len(parts)} sounding part(s) of {', '.join(f'{(b - a) / RATE:.2f} s' for a, b in parts)}")
    bands = named_bands(answer_text)
    if len(parts) < 2 or not bands:
        check(f"{name}: the answer names bands", bool(bands), repr(answer_text))
        return
    trim = RATE // 20
    plain = samples[parts[0][0] + trim:parts[0][1] - trim]
    changed = samples[parts[1][0] + trim:parts[1][1] - trim]
    plain_loud, unit = loudness(plain)
    changed_loud, _ = loudness(changed)
    check(f"{name}: equally loud", abs(plain_loud - changed_loud) <= LOUDNESS_TOLERANCE[unit],
          f"plain {plain_loud:.2f}, changed {changed_loud:.2f} {unit}")
    differences = [c - p for p, c in zip(band_levels(plain), band_levels(changed))]
    # Loudness matching moves every band alike; what is left is the equaliser's change.
    middle = sorted(differences)[len(differences) // 2]
    change = [d - middle for d in differences]
    # The changed bands are the largest changes that lie an octave or more apart.
    order = sorted(range(len(change)), key=lambda i: -abs(change[i]))
    picked = []
    for i in order:
        if all(abs(i - j) >= 3 for j in picked):
            picked.append(i)
        if len(picked) == len(bands):
            break
    heard = sorted((THIRD_OCTAVES[i], 1 if change[i] > 0 else -1) for i in picked)
    said = sorted(bands)
    check(f"{name}: changed in {answer_text.strip()}", heard == said,
          "heard " + ", ".join(f"{hz} Hz {change[THIRD_OCTAVES.index(hz)]:+.1f} dB" for hz, _ in heard))


def main():
    language, level_prefix, recording = sys.argv[1], sys.argv[2], sys.argv[3]
    # The folder of the user's music, where the round plays it.
    music = sys.argv[4] if len(sys.argv) > 4 else None
    # An excerpt of the user's music lasts 10-30 s, twice a question: the first few questions
    # of such a round, given the time they take.
    questions, sounding = (3, 150.0) if music else (40, STEP_TIMEOUT)
    texts = {"zh": {"card": "均衡听辨 · 分级", "start": "开始聆听", "level": "第 ", "next": ("下一题", "结束练习"),
                    "row": "第 1 题", "answer": "正确答案"},
             "en": {"card": "EQ Levels", "start": "Start Listening", "level": "Level ",
                    "next": ("Next Question", "Finish Round"), "row": "Question 1,",
                    "answer": "Correct Answer"}}[language]
    app = find_app(STEP_TIMEOUT)
    window = Window(app, window_id(STEP_TIMEOUT))
    window.wait_focus(lambda n: True, "the home screen")
    window.step_to(lambda n: texts["card"] in (n.name or ""), "Right", "the EQ Levels card")
    window.key("Return")
    # The configuration screen opens on its level list or its start button.
    window.wait_focus(lambda n: n.name == texts["start"] or (n.name or "").startswith(texts["level"]),
                      "configuration")
    window.step_to(lambda n: (n.name or "").startswith(texts["level"]), "shift+Tab", "the level list")
    level = window.step_to(lambda n: (n.name or "").startswith(level_prefix), "Down", level_prefix)
    window.key("space")
    check(f"{level_prefix} chosen by keys",
          level.getState().contains(pyatspi.STATE_CHECKED), level.name)
    if music:
        check("the user's music folder chosen", any(music in t for t in label_texts(window.frame())), music)
    window.step_to(lambda n: n.name == texts["start"], "Tab", "the start button")

    recorder = subprocess.Popen(["parec", "--raw", f"--device={MONITOR}", "--format=float32le",
                                 "--channels=1", f"--rate={RATE}", "--latency-msec=20"],
                                stdout=open(recording, "wb"))
    began = time.monotonic()
    time.sleep(0.5)
    window.key("Return")
    moments, answers = [], []
    for number in range(1, questions + 1):
        asked = time.monotonic() - began
        node = window.wait_focus(lambda n: n.name.startswith(texts["row"])
                                 or (n.getRoleName() == "push button"
                                     and n.getState().contains(pyatspi.STATE_ENABLED)
                                     and n.name not in texts["next"]), f"question {number}", sounding)
        if node.name.startswith(texts["row"]):
            break
        window.key("1")
        window.wait_focus(lambda n: n.name in texts["next"], f"revealed {number}")
        verdicts = [t for t in label_texts(window.frame()) if texts["answer"] in t]
        answers.append(verdicts[0].split(texts["answer"])[-1] if verdicts else "")
        moments.append((asked, time.monotonic() - began))
        window.key("Return")
    time.sleep(0.5)
    recorder.terminate()
    recorder.wait()
    check("a whole round played" if not music else "the first questions played",
          len(answers) >= min(5, questions), f"{len(answers)} questions")

    samples = array.array("f")
    with open(recording, "rb") as raw:
        samples.frombytes(raw.read())
    samples = samples.tolist()
    for number, ((start, end), answer) in enumerate(zip(moments, answers), 1):
        judge(number, samples, start - 0.3, end + 0.3, answer)
    window.key("Escape")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
