#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes a folder of made-up music for the EQ check: 16-bit WAV files of 40 s, chords with
many harmonics over a soft noise bed, so every band from 31.5 Hz to 16 kHz carries sound.
Usage: make_music_folder.py FOLDER"""
import math
import os
import random
import struct
import sys
import wave

RATE = 44100
SECONDS = 40


def piece(seed):
    generator = random.Random(seed)
    roots = [55.0 * 2 ** (generator.randrange(12) / 12) for _ in range(SECONDS // 2)]
    samples = []
    for index in range(RATE * SECONDS):
        t = index / RATE
        root = roots[int(t // 2)]
        value = 0.0
        for ratio in (1, 1.25, 1.5, 2):
            for harmonic in range(1, 40, 3):
                frequency = root * ratio * harmonic
                if frequency < 18000:
                    value += math.sin(2 * math.pi * frequency * t) / harmonic ** 0.7
        samples.append(0.02 * value + 0.05 * generator.uniform(-1, 1))
    peak = max(abs(s) for s in samples)
    return [s / peak * 0.5 for s in samples]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for seed, name in enumerate(["first.wav", "second.wav"]):
        with wave.open(os.path.join(folder, name), "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(RATE)
            out.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in piece(seed)))


if __name__ == "__main__":
    main()
