#!/usr/bin/env python3
"""Writes the two feedback sounds: a short rising two-tone chime for success and a low double buzz for
errors. 16-bit mono PCM at 22,050 Hz with short fades so they do not click. Run once; the WAVs are kept."""
import math
import struct
import wave

RATE = 22050


def tone(freq, seconds, volume=0.35):
    n = int(RATE * seconds)
    fade = int(RATE * 0.008)
    out = []
    for i in range(n):
        env = min(1.0, i / fade, (n - 1 - i) / fade)
        out.append(volume * env * math.sin(2 * math.pi * freq * i / RATE))
    return out


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def write(name, samples):
    with wave.open(name, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


write("success.wav", tone(880, 0.09) + tone(1318.5, 0.14))
write("error.wav", tone(220, 0.12, 0.4) + silence(0.05) + tone(196, 0.18, 0.4))
