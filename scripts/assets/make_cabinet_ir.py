#!/usr/bin/env python3
"""Designs the built-in guitar-cabinet impulse response and writes it as a WAV file.

The cabinet is drawn as a magnitude response (a closed-back box loaded with
12-inch speakers: box thump near 100 Hz, no deep bass below ~70 Hz, a forward
presence region around 2-4 kHz, cone break-up wiggles, and the steep treble
fall-off of a guitar speaker above ~5 kHz), turned into a minimum-phase
impulse through the real cepstrum, trimmed to 3137 samples with a short fade
and peak-normalised. There is no randomness: every run writes the same bytes.

The file layout is fixed because the program embeds the bytes as they are:
RIFF header, a 28-byte "JUNK" chunk, "fmt " (PCM, mono, 44100 Hz, 24 bit), a
4008-byte "FLLR" chunk that puts the samples at byte offset 4096, then "data".

Standard library only. Usage: make_cabinet_ir.py [output.wav]
"""

import cmath
import math
import os
import struct
import sys
import wave

SAMPLE_RATE = 44100
NUM_FRAMES = 3137
BYTES_PER_SAMPLE = 3
FFT_SIZE = 16384
PEAK_DBFS = -1.0
FLOOR_DB = -100.0
FADE_START = 1400  # samples; the tail after this is faded to zero

JUNK_BYTES = 28
FLLR_BYTES = 4008
DATA_BYTES = NUM_FRAMES * BYTES_PER_SAMPLE
EXPECTED_FILE_BYTES = 13507
DATA_OFFSET = 4096

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_OUTPUT = os.path.join(REPO_ROOT, "web", "2 x 12 CABINET.WAV")


# ---------------------------------------------------------------------------
# Magnitude design (analogue prototypes evaluated on the FFT grid)

def peaking(f, f0, gain_db, q):
    """|H| of an analogue peaking section: gain_db at f0, unity far away."""
    if f <= 0.0:
        return 1.0
    a = 10.0 ** (gain_db / 40.0)
    s = 1j * (f / f0)
    return abs((s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0))


def butterworth_highpass(f, fc, order):
    if f <= 0.0:
        return 0.0
    return 1.0 / math.sqrt(1.0 + (fc / f) ** (2 * order))


def butterworth_lowpass(f, fc, order):
    return 1.0 / math.sqrt(1.0 + (f / fc) ** (2 * order))


# (centre Hz, gain dB, Q)
CABINET_SECTIONS = (
    (104.0, 6.0, 1.6),    # closed-box resonance: the "thump"
    (210.0, 1.5, 1.2),    # low-mid body
    (620.0, -3.5, 1.1),   # boxy mids pulled back
    (1150.0, 2.0, 4.0),   # cone break-up
    (1750.0, -3.0, 4.0),
    (2600.0, 6.0, 1.1),   # presence region
    (3700.0, 3.5, 2.5),
    (4400.0, 1.5, 5.0),
    (6800.0, -10.0, 3.0),  # dips above the speaker's top end
    (9400.0, -12.0, 2.5),
)


def cabinet_magnitude(f):
    m = butterworth_highpass(f, 72.0, 3) * butterworth_lowpass(f, 5200.0, 8)
    for f0, g, q in CABINET_SECTIONS:
        m *= peaking(f, f0, g, q)
    return max(m, 10.0 ** (FLOOR_DB / 20.0))


# ---------------------------------------------------------------------------
# Radix-2 FFT (in place on a list of complex numbers)

def fft(x, inverse=False):
    n = len(x)
    assert n & (n - 1) == 0
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            x[i], x[j] = x[j], x[i]
    sign = 1.0 if inverse else -1.0
    length = 2
    while length <= n:
        half = length // 2
        step = cmath.exp(sign * 2j * math.pi / length)
        twiddles = [1.0 + 0j] * half
        for k in range(1, half):
            twiddles[k] = twiddles[k - 1] * step
        for start in range(0, n, length):
            for k in range(half):
                a = x[start + k]
                b = x[start + k + half] * twiddles[k]
                x[start + k] = a + b
                x[start + k + half] = a - b
        length <<= 1
    if inverse:
        for i in range(n):
            x[i] /= n
    return x


def minimum_phase_impulse(magnitudes):
    """Minimum-phase impulse for a full-circle magnitude list (real cepstrum method)."""
    n = len(magnitudes)
    cep = fft([complex(math.log(m), 0.0) for m in magnitudes], inverse=True)
    folded = [0j] * n
    folded[0] = cep[0].real
    folded[n // 2] = cep[n // 2].real
    for i in range(1, n // 2):
        folded[i] = 2.0 * cep[i].real
    spectrum = fft(folded)
    return [v.real for v in fft([cmath.exp(s) for s in spectrum], inverse=True)]


# ---------------------------------------------------------------------------

def design_impulse():
    half = FFT_SIZE // 2
    mags = [0.0] * FFT_SIZE
    for k in range(half + 1):
        mags[k] = cabinet_magnitude(k * SAMPLE_RATE / FFT_SIZE)
    for k in range(half + 1, FFT_SIZE):
        mags[k] = mags[FFT_SIZE - k]

    h = minimum_phase_impulse(mags)[:NUM_FRAMES]

    fade_len = NUM_FRAMES - FADE_START
    window = [1.0] * NUM_FRAMES
    for i in range(fade_len):
        window[FADE_START + i] = 0.5 * (1.0 + math.cos(math.pi * (i + 1) / fade_len))
    h = [v * w for v, w in zip(h, window)]

    # Trimming leaves a little DC behind; take it out along the window's shape.
    dc = sum(h) / sum(window)
    h = [v - dc * w for v, w in zip(h, window)]

    peak = max(abs(v) for v in h)
    scale = 10.0 ** (PEAK_DBFS / 20.0) / peak
    return [v * scale for v in h]


def quantise_24(samples):
    full = (1 << 23) - 1
    out = bytearray()
    for v in samples:
        q = int(round(v * full))
        q = max(-full - 1, min(full, q))
        out += struct.pack("<i", q)[:3]
    return bytes(out)


def build_wav(pcm):
    assert len(pcm) == DATA_BYTES
    fmt = struct.pack("<HHIIHH", 1, 1, SAMPLE_RATE,
                      SAMPLE_RATE * BYTES_PER_SAMPLE, BYTES_PER_SAMPLE, 8 * BYTES_PER_SAMPLE)
    body = (b"WAVE"
            + b"JUNK" + struct.pack("<I", JUNK_BYTES) + bytes(JUNK_BYTES)
            + b"fmt " + struct.pack("<I", len(fmt)) + fmt
            + b"FLLR" + struct.pack("<I", FLLR_BYTES) + bytes(FLLR_BYTES)
            + b"data" + struct.pack("<I", DATA_BYTES) + pcm)
    return b"RIFF" + struct.pack("<I", len(body)) + body


# ---------------------------------------------------------------------------
# Self-check on the written file

def list_chunks(blob):
    chunks = []
    pos = 12
    while pos + 8 <= len(blob):
        cid = blob[pos:pos + 4]
        size = struct.unpack_from("<I", blob, pos + 4)[0]
        chunks.append((cid.decode("ascii"), pos, size))
        pos += 8 + size + (size & 1)
    return chunks


def read_samples(path):
    with wave.open(path, "rb") as w:
        assert (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()) \
            == (1, BYTES_PER_SAMPLE, SAMPLE_RATE, NUM_FRAMES)
        raw = w.readframes(NUM_FRAMES)
    return [int.from_bytes(raw[i:i + 3], "little", signed=True) / float(1 << 23)
            for i in range(0, len(raw), 3)]


def gain_db(h, f):
    w = -2.0 * math.pi * f / SAMPLE_RATE
    acc = sum(v * cmath.exp(1j * w * n) for n, v in enumerate(h))
    return 20.0 * math.log10(max(abs(acc), 1e-12))


def check(path):
    blob = open(path, "rb").read()
    assert len(blob) == EXPECTED_FILE_BYTES, len(blob)
    assert blob[:4] == b"RIFF" and blob[8:12] == b"WAVE"
    assert struct.unpack_from("<I", blob, 4)[0] == EXPECTED_FILE_BYTES - 8
    chunks = list_chunks(blob)
    assert [(c, s) for c, _, s in chunks] == [("JUNK", JUNK_BYTES), ("fmt ", 16),
                                              ("FLLR", FLLR_BYTES), ("data", DATA_BYTES)], chunks
    assert chunks[-1][1] + 8 == DATA_OFFSET
    assert blob[20:20 + JUNK_BYTES] == bytes(JUNK_BYTES)
    assert blob[80:80 + FLLR_BYTES] == bytes(FLLR_BYTES)

    h = read_samples(path)
    peak = max(abs(v) for v in h)
    peak_db = 20.0 * math.log10(peak)
    mean = sum(h) / len(h)
    energy = [v * v for v in h]
    total = sum(energy)
    cumulative = 0.0
    t99 = 0
    for i, e in enumerate(energy):
        cumulative += e
        if cumulative >= 0.99 * total:
            t99 = i
            break

    print("file: %s (%d bytes)" % (path, len(blob)))
    for cid, off, size in chunks:
        print("  chunk %-4s at offset %5d, payload %5d bytes (payload at %d)" % (cid, off, size, off + 8))
    print("frames %d, peak %.2f dBFS, mean %.2e, 99%% energy by sample %d (%.1f ms)"
          % (len(h), peak_db, mean, t99, 1000.0 * t99 / SAMPLE_RATE))

    probes = (30, 50, 70, 100, 200, 500, 1000, 2000, 3000, 4000, 5000, 6000, 8000, 12000)
    gains = {f: gain_db(h, f) for f in probes}
    ref = gains[1000]
    print("  freq Hz   gain dB   re 1 kHz")
    for f in probes:
        print("  %7d  %8.2f  %+8.2f" % (f, gains[f], gains[f] - ref))
    print("  DC gain %.1f dB" % gain_db(h, 0.0))

    assert -1.1 < peak_db < -0.9
    assert abs(mean) < 1e-4
    assert gains[50] < gains[100] - 6.0          # roll-off below the box resonance
    assert gains[100] > gains[200] - 3.0         # the resonance stands out
    assert gains[3000] > ref + 3.0               # presence lift
    assert gains[8000] < gains[3000] - 30.0      # steep top end
    assert gains[12000] < gains[3000] - 50.0
    assert gain_db(h, 0.0) < gains[100] - 40.0   # no DC path
    assert t99 < 1400                            # fast decay: well inside the first ~32 ms


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUTPUT
    blob = build_wav(quantise_24(design_impulse()))
    with open(out, "wb") as f:
        f.write(blob)
    check(out)


if __name__ == "__main__":
    main()
