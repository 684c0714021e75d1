#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The continuous sweeps and their inverse filters, measured on real `tessimar export` files.

Usage: analyse_sweeps.py TESSIMAR GROUP    (GROUP: shape, deconvolution, formats, long)

Files are read back with scipy's WAV reader and checked with numpy against the definitions
written out here, apart from the program:
  shape          every sample of sync-sweep and linear-sweep against the formula within the
                 format's rounding (16-bit, 24-bit, float), with L chosen so that f1 L is whole;
                 the silent lead-in's length and the 5 ms raised-cosine fades; the instantaneous
                 frequency (phase of the analytic signal) against f1 exp(t/L) and f1 + (f2-f1) t/T;
                 the harmonics' alignment measured on the file's own phase:
                 phi(t + L ln k) = k phi(t) modulo a whole cycle, for k = 2, 3.
  deconvolution  sweep convolved with the file of `--inverse`: the linear impulse at frame
                 lead-in + N - 1, its magnitude flat within +-0.1 dB over 2 F1 .. F2/2 at the
                 gain the description states (the linear sweep: F1 + B/5 .. F2 - B/5, B = F2 - F1,
                 inside the Fresnel ripple of its band's edges); with 0.01 x^2 or 0.01 x^3 added to the exported
                 sweep, the 2nd and 3rd harmonic impulses L ln k earlier, within two frames, at
                 the harmonic's level within 0.3 dB.
  formats        both sweeps and their inverse filters at every rate and encoding: lengths, the
                 readers sox and libsndfile agree, and usage errors for the sweep options.
  long           passes too long to be held, made piece by piece as they are written, read from
                 the export's standard output without keeping the file: the start, a middle
                 window and the end of each (samples, instantaneous frequency and phase against
                 the formula); a dithered pass repeated by --seconds is the same every time; the
                 first seconds of 3600 s sweeps at 192 kHz.
"""
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import warnings

import numpy as np
from scipy.io import wavfile
from scipy.signal import fftconvolve, hilbert

warnings.simplefilter("ignore", wavfile.WavFileWarning)  # the cue and LIST chunks
failures = []

FULL_SCALE = {"int16": 32767.0, "int32": 8388607.0 * 256.0, "float32": 1.0}
FADE_SECONDS = 0.005


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(tessimar, args, ok=True):
    r = subprocess.run([tessimar, "export", "-q"] + args, capture_output=True, text=True)
    if ok and r.returncode != 0:
        raise RuntimeError(f"export {' '.join(args)}: {r.stderr}")
    return r


def read(path):
    """Both channels in full-scale units, the rate and the full scale (for the rounding)."""
    rate, data = wavfile.read(path)
    assert data.ndim == 2 and data.shape[1] == 2, path
    full = FULL_SCALE[str(data.dtype)]
    return rate, data.astype(np.float64) / full, str(data.dtype)


def nearest(v):
    """v rounded half away from zero (Python's round() goes to even)."""
    return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)


def sync_length(f1, f2, seconds):
    """L of the synchronized sweep: f1 L the whole number nearest f1 T / ln(f2/f1)."""
    k = nearest(f1 * seconds / math.log(f2 / f1))
    return max(k, 1) / f1


def definition(kind, f1, f2, seconds, rate):
    """Unit sweep (fades included) as defined, and L (0 for the linear sweep)."""
    if kind == "sync":
        L = sync_length(f1, f2, seconds)
        n_frames = nearest(L * math.log(f2 / f1) * rate)
        t = np.arange(n_frames) / rate
        cycles = nearest(f1 * L) * np.expm1(t / L)
    else:
        L = 0.0
        n_frames = nearest(seconds * rate)
        t = np.arange(n_frames) / rate
        cycles = f1 * t + (f2 - f1) * t * t / (2.0 * seconds)
    x = np.sin(2.0 * math.pi * (cycles - np.floor(cycles)))
    fade = min(nearest(FADE_SECONDS * rate), n_frames // 4)
    j = np.minimum(np.arange(n_frames), n_frames - 1 - np.arange(n_frames))
    w = np.where(j < fade, 0.5 * (1.0 - np.cos(math.pi * j / max(fade, 1))), 1.0)
    return x * w, L, fade


def chunks(path):
    """The RIFF file's chunks by id (the LIST chunks by their list type), bodies as bytes."""
    data = open(path, "rb").read()
    found = {}
    at = 12
    while at + 8 <= len(data):
        cid, size = data[at:at + 4].decode("latin-1"), struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        found[cid + ("/" + body[:4].decode("latin-1") if cid == "LIST" else "")] = body
        at += 8 + size + (size & 1)
    return found


def sub_chunks(body):
    at, out = 4, []
    while at + 8 <= len(body):
        cid, size = body[at:at + 4].decode("latin-1"), struct.unpack("<I", body[at + 4:at + 8])[0]
        out.append((cid, body[at + 8:at + 8 + size]))
        at += 8 + size + (size & 1)
    return out


def described(path):
    """Cue positions with their labels, and the ICMT comment, read from the file's chunks."""
    c = chunks(path)
    cues = {}
    body = c.get("cue ", b"")
    for i in range(struct.unpack("<I", body[:4])[0] if body else 0):
        ident, position = struct.unpack("<II", body[4 + 24 * i:12 + 24 * i])
        cues[ident] = position
    labels = {}
    for cid, sub in sub_chunks(c.get("LIST/adtl", b"")):
        if cid == "labl":
            labels[struct.unpack("<I", sub[:4])[0]] = sub[4:].split(b"\0")[0].decode()
    comment = ""
    for cid, sub in sub_chunks(c.get("LIST/INFO", b"")):
        if cid == "ICMT":
            comment = sub.split(b"\0")[0].decode()
    return sorted((cues[i], labels.get(i, "")) for i in cues), comment


def lsb(dtype):
    return {"int16": 1.0 / 32767.0, "int32": 1.0 / 8388607.0, "float32": 1e-7}[dtype]


def run_shape(tessimar, work):
    cases = [
        # kind, f1, f2, seconds, lead-in, format options
        ("sync", 20, 20000, 3.0, 0.5, ["--describe"]),
        ("sync", 100, 10000, 1.0, 0.0, ["--rate", "96000", "--format", "s24"]),
        ("sync", 20, 24000, 2.0, 0.25, ["--rate", "48000", "--format", "f32"]),
        ("linear", 20, 20000, 2.0, 0.1, []),
        ("linear", 1000, 5000, 0.5, 0.0, ["--rate", "192000", "--format", "f32"]),
    ]
    for kind, f1, f2, seconds, lead, options in cases:
        name = f"{kind} {f1}..{f2} Hz {seconds} s {' '.join(options) or 'default format'}"
        path = os.path.join(work, "shape.wav")
        run(tessimar, [path, "--signal", f"{kind}-sweep", "--f1", str(f1), "--f2", str(f2),
                       "--sweep-seconds", str(seconds), "--lead-in", str(lead),
                       "--left-level", "0", "--channels", "180"] + options)
        rate, data, dtype = read(path)
        x, L, fade = definition(kind, f1, f2, seconds, rate)
        lead_frames = nearest(lead * rate)
        if len(data) != lead_frames + len(x):
            fail(f"{name}: {len(data)} frames, want {lead_frames} + {len(x)}")
            continue
        if "--describe" in options:
            # The file says where the sweep lies and how to make it again.
            cues, comment = described(path)
            want = [(lead_frames, f"sweep {f1:.3f} Hz"),
                    (lead_frames + len(x) - 1, f"sweep end {f2:.3f} Hz")]
            words = (f"--speed {kind}-sweep", f"--f1 {f1} ", f"--f2 {f2} ",
                     f"--sweep-seconds {seconds:g} ", f"--lead-in {lead:g} ")
            print(f"{name}: cues {cues}")
            if cues != want or not all(w in comment for w in words):
                fail(f"{name}: cues {cues}, want {want}; comment {comment!r}")
        if np.any(data[:lead_frames] != 0.0):
            fail(f"{name}: the lead-in of {lead_frames} frames is not silent")
        left = data[lead_frames:, 0]
        right = data[lead_frames:, 1]
        error = np.max(np.abs(left - x)) / lsb(dtype)
        print(f"{name}: {len(x)} frames after {lead_frames} silent, L = {L:.6f} s, "
              f"largest difference from the formula {error:.3f} LSB")
        if error > 0.5 + 1e-6 and not (dtype == "float32" and error <= 1.0):
            fail(f"{name}: a sample lies {error:.3f} LSB from the formula")
        if np.max(np.abs(right + left)) > 0.0:
            fail(f"{name}: the right channel is not the left inverted (180)")
        # Fades: the first and last sample start from silence; the shape is the raised cosine.
        if fade != nearest(FADE_SECONDS * rate) and len(x) > 4 * fade:
            fail(f"{name}: fade of {fade} frames")
        if abs(left[0]) > lsb(dtype) or abs(left[-1]) > 2 * lsb(dtype) + abs(np.sin(0)):
            fail(f"{name}: the sweep does not begin and end at silence ({left[0]}, {left[-1]})")

        # Instantaneous frequency from the file's zero crossings (linearly interpolated),
        # away from the fades and below a tenth of the rate (where linear interpolation is exact
        # enough): each ten half cycles take the
        # time that five cycles of the defined frequency f1 exp(t/L) or f1 + (f2-f1) t/T take,
        # the defined frequency integrated over the interval.
        t = np.arange(len(left)) / rate
        s0, s1 = left[:-1], left[1:]
        cross = np.nonzero((s0 < 0) & (s1 >= 0) | (s0 > 0) & (s1 <= 0))[0]
        tz = (cross + s0[cross] / (s0[cross] - s1[cross])) / rate
        a, b = tz[:-10], tz[10:]
        if kind == "sync":
            defined = f1 * L * (np.exp(b / L) - np.exp(a / L)) / (b - a)
        else:
            defined = f1 + (f2 - f1) * (a + b) / (2.0 * seconds)
        measured = 5.0 / (b - a)
        keep = (a > 2 * fade / rate) & (b < t[-1] - 2 * fade / rate) & (defined < 0.1 * rate)
        rel = np.abs(measured[keep] / defined[keep] - 1.0)
        worst = float(np.max(rel))
        print(f"{name}: instantaneous frequency (zero crossings) within {100 * worst:.4f} % of "
              f"the definition from {defined[keep].min():.1f} to {defined[keep].max():.1f} Hz")
        if worst > 0.0005:
            fail(f"{name}: instantaneous frequency off by {100 * worst:.3f} %")

        phase = np.unwrap(np.angle(hilbert(left)))
        if kind == "sync":
            # phi(t + L ln k) - k phi(t) is a whole number of cycles (the phase measured from
            # the file, interpolated at the shifted times), k = 2, 3.
            phi = phase + math.pi / 2.0  # the analytic phase of sin(phi) is phi - pi/2
            for k in (2, 3):
                shift = L * math.log(k)
                # Above 100 Hz and below a quarter of the rate, away from the ends: where the
                # analytic phase is exact.
                start = t > max(L * math.log(100.0 / f1), 0.1 * t[-1])
                top = L * math.log(0.25 * rate / f1)
                ts = t[start & (t + shift < min(0.9 * t[-1], top))]
                if len(ts) == 0:
                    continue
                later = np.interp(ts + shift, t, phi)
                now = np.interp(ts, t, phi)
                d = (later - k * now) / (2.0 * math.pi)
                off = np.max(np.abs(d - np.round(d)))
                print(f"{name}: harmonic {k}: phase aligned within {off * 360:.3f} degrees")
                if off > 2.0 / 360.0:  # a half-whole f1 L would be 180 (k - 1) degrees
                    fail(f"{name}: harmonic {k} out of phase by {off * 360:.2f} degrees")


def stated_gain(tessimar, path):
    info = subprocess.run([tessimar, "info", path], capture_output=True, text=True).stdout
    m = re.search(r"pass-band gain ([0-9.e+]+) at full scale, impulse at frame (\d+)", info)
    return (float(m.group(1)), int(m.group(2))) if m else (None, None)


def band_level(y, rate, lo, hi):
    spectrum = np.abs(np.fft.rfft(y))
    f = np.fft.rfftfreq(len(y), 1.0 / rate)
    band = (f >= lo) & (f <= hi)
    return 20.0 * np.log10(spectrum[band]), f[band]


def run_deconvolution(tessimar, work):
    cases = [
        # kind, f1, f2, seconds, lead-in, format options, distortion
        ("sync", 20, 20000, 5.0, 0.5, ["--rate", "48000", "--format", "f32"], None),
        ("sync", 20, 20000, 5.0, 0.0, ["--rate", "48000", "--format", "f32"], 2),
        ("sync", 20, 20000, 5.0, 0.0, ["--rate", "48000", "--format", "f32"], 3),
        ("sync", 50, 16000, 3.0, 0.2, [], None),
        ("sync", 50, 16000, 3.0, 0.0, ["--format", "s24"], 3),
        ("linear", 100, 20000, 3.0, 0.1, ["--format", "f32"], None),
        ("linear", 100, 16000, 2.0, 0.0, [], None),
    ]
    for kind, f1, f2, seconds, lead, options, order in cases:
        name = (f"{kind} {f1}..{f2} Hz {seconds} s {' '.join(options) or 'default format'}" +
                (f" with 0.01 x^{order}" if order else ""))
        sweep = os.path.join(work, "sweep.wav")
        inverse = os.path.join(work, "inverse.wav")
        run(tessimar, [sweep, "--signal", f"{kind}-sweep", "--f1", str(f1), "--f2", str(f2),
                       "--sweep-seconds", str(seconds), "--lead-in", str(lead),
                       "--left-level", "0", "--describe", "--inverse", inverse] + options)
        rate, data, _ = read(sweep)
        irate, idata, _ = read(inverse)
        gain, delay = stated_gain(tessimar, inverse)
        _, L, _ = definition(kind, f1, f2, seconds, rate)
        n_frames = len(definition(kind, f1, f2, seconds, rate)[0])
        lead_frames = nearest(lead * rate)
        want_gain = (rate * rate * L / (4.0 * f2) if kind == "sync" else
                     rate * rate * seconds / (4.0 * (f2 - f1)))
        if gain is not None and abs(gain / want_gain - 1.0) > 1e-5:
            fail(f"{name}: stated gain {gain}, the definition's {want_gain}")
        if irate != rate or len(idata) != n_frames or gain is None:
            fail(f"{name}: inverse {irate} Hz, {len(idata)} frames, gain {gain}")
            continue
        if delay != lead_frames + n_frames - 1:
            fail(f"{name}: stated delay {delay}, want {lead_frames + n_frames - 1}")
        x = data[:, 0]
        if order:
            x = x + 0.01 * x ** order
        y = fftconvolve(x, idata[:, 0])
        peak = int(np.argmax(np.abs(hilbert(y))))
        if abs(peak - delay) > 0:
            fail(f"{name}: impulse at frame {peak}, want {delay}")
        # The linear response alone, between the harmonics' impulses and the end (the linear
        # sweep's autocorrelation spreads over the whole of y).
        half = int(0.5 * L * math.log(2) * rate)
        linear = y[delay - half:delay + half] if kind == "sync" else y
        # The linear sweep's own spectrum ripples (Fresnel) near its band's edges: its pass band
        # is taken a fifth of the band inside them.
        lo, hi = (2 * f1, f2 / 2) if kind == "sync" else (f1 + (f2 - f1) / 5, f2 - (f2 - f1) / 5)
        levels, _ = band_level(linear, rate, lo, hi)
        levels -= 20 * math.log10(gain * (1.0075 if order == 3 else 1.0))
        print(f"{name}: impulse at frame {peak}; pass band {levels.min():+.3f} .. "
              f"{levels.max():+.3f} dB about the stated gain {gain:.6g}")
        if levels.min() < -0.1 or levels.max() > 0.1:
            fail(f"{name}: pass band {levels.min():+.3f} .. {levels.max():+.3f} dB, not within "
                 "+-0.1 dB of the stated gain")
        if not order:
            continue
        # x^2 = (1 - cos 2phi) / 2: the 2nd harmonic at 0.005; x^3 = (3 sin phi - sin 3phi) / 4:
        # the 3rd at 0.0025.
        amplitude = {2: 0.005, 3: 0.0025}[order]
        at = delay - L * math.log(order) * rate
        window = y[int(at) - half // 2:int(at) + half // 2]
        found = int(at) - half // 2 + int(np.argmax(np.abs(hilbert(window))))
        levels, _ = band_level(window, rate, 2 * order * f1, f2 / 2)
        level = float(np.median(levels)) - 20 * math.log10(gain * amplitude)
        print(f"{name}: harmonic {order} impulse at frame {found} (expected {at:.1f}), "
              f"level {level:+.3f} dB about {20 * math.log10(amplitude):.1f} dB")
        if abs(found - at) > 2.0:
            fail(f"{name}: harmonic {order} at frame {found}, want {at:.1f} within 2")
        if abs(level) > 0.3:
            fail(f"{name}: harmonic {order} level off by {level:+.3f} dB")


def reader_frames(path):
    sox = subprocess.run(["soxi", "-s", path], capture_output=True, text=True)
    sndfile = subprocess.run(["sndfile-info", path], capture_output=True, text=True)
    m = re.search(r"Frames\s*:\s*(\d+)", sndfile.stdout)
    return (int(sox.stdout.strip()) if sox.returncode == 0 else None,
            int(m.group(1)) if m else None)


def run_formats(tessimar, work):
    if not (shutil.which("soxi") and shutil.which("sndfile-info")):
        fail("soxi and sndfile-info are needed (scripts/setup.sh test installs them)")
        return
    for rate in (44100, 48000, 88200, 96000, 192000):
        for encoding in ("s16", "s24", "f32"):
            for kind in ("sync", "linear"):
                name = f"{kind} {rate} Hz {encoding}"
                sweep = os.path.join(work, f"{kind}{rate}{encoding}.wav")
                inverse = os.path.join(work, f"{kind}{rate}{encoding}-inverse.wav")
                run(tessimar, [sweep, "--signal", f"{kind}-sweep", "--range", "wide",
                               "--sweep-seconds", "0.1", "--lead-in", "0.01", "--rate",
                               str(rate), "--format", encoding, "--inverse", inverse])
                r, data, _ = read(sweep)
                _, idata, _ = read(inverse)
                x, _, _ = definition(kind, 20, 20000, 0.1, rate)
                lead = nearest(0.01 * rate)
                if r != rate or len(data) != lead + len(x) or len(idata) != len(x):
                    fail(f"{name}: {len(data)} frames and {len(idata)} inverse, want "
                         f"{lead + len(x)} and {len(x)}")
                for path, frames in ((sweep, len(data)), (inverse, len(idata))):
                    sox, sndfile = reader_frames(path)
                    if sox != frames or sndfile != frames:
                        fail(f"{name}: sox reads {sox}, libsndfile {sndfile} frames of "
                             f"{os.path.basename(path)}, want {frames}")
    print("every rate and encoding: both sweeps and their inverse filters written and read")

    out = os.path.join(work, "refused.wav")
    for args, words in [
        (["--signal", "smpte", "--sweep-seconds", "2"], "--sweep-seconds: applies to"),
        (["--signal", "sync-sweep", "--sweep-seconds", "0.05"], "--sweep-seconds: must be 0.1"),
        (["--signal", "sync-sweep", "--sweep-seconds", "4000"], "--sweep-seconds: must be 0.1"),
        (["--signal", "linear-sweep", "--lead-in", "-1"], "--lead-in: must be 0"),
        (["--signal", "multitone", "--inverse", out + ".inv"], "--inverse: applies to"),
        (["--signal", "sync-sweep", "--inverse", out], "--inverse: give a file name"),
    ]:
        r = run(tessimar, [out] + args, ok=False)
        if r.returncode != 2 or words not in r.stderr or os.path.exists(out):
            fail(f"{' '.join(args)}: status {r.returncode}, {r.stderr.strip()!r}")
    print("the sweep options' usage errors")


def sweep_at(kind, f1, f2, seconds, rate, n):
    """The unit sweep (fades included) at sweep frames n, its cycles there, and N."""
    if kind == "sync":
        L = sync_length(f1, f2, seconds)
        n_frames = nearest(L * math.log(f2 / f1) * rate)
        cycles = nearest(f1 * L) * np.expm1(n / rate / L)
    else:
        n_frames = nearest(seconds * rate)
        t = n / rate
        cycles = f1 * t + (f2 - f1) * t * t / (2.0 * seconds)
    fade = min(nearest(FADE_SECONDS * rate), n_frames // 4)
    j = np.minimum(n, n_frames - 1 - n)
    w = np.where(j < fade, 0.5 * (1.0 - np.cos(math.pi * j / max(fade, 1))), 1.0)
    return w * np.sin(2.0 * math.pi * (cycles - np.floor(cycles))), cycles, n_frames


def streamed_windows(tessimar, args, windows):
    """Runs `export ARGS -` and keeps only the frames of each (first, count) window, read from
    the pipe as it comes; returns the rate, the dtype, the frames in all, the windows as
    full-scale stereo arrays and the RMS of the left channel over every frame."""
    p = subprocess.Popen([tessimar, "export", "-q"] + args + ["-"], stdout=subprocess.PIPE)
    head = p.stdout.read(12)
    assert head[:4] == b"RIFF" and head[8:12] == b"WAVE", head
    fmt = None
    while True:
        cid, size = p.stdout.read(4), struct.unpack("<I", p.stdout.read(4))[0]
        if cid == b"data":
            break
        body = p.stdout.read(size + (size & 1))
        if cid == b"fmt ":
            fmt = body
    rate = struct.unpack("<I", fmt[4:8])[0]
    bits = struct.unpack("<H", fmt[14:16])[0]
    tag = struct.unpack("<H", fmt[0:2])[0]
    sub = struct.unpack("<H", fmt[24:26])[0] if tag == 0xFFFE else tag
    dtype = "float32" if sub == 3 else {16: "int16", 24: "int32"}[bits]
    width = bits // 8
    frame_bytes = 2 * width
    total = size // frame_bytes
    kept = [bytearray() for _ in windows]
    squares = 0.0
    at = 0
    while at < total:
        piece = p.stdout.read(min(total - at, 1 << 18) * frame_bytes)
        if not piece:
            break
        count = len(piece) // frame_bytes
        if dtype == "float32":
            squares += float(np.sum(np.frombuffer(piece, np.float32)[0::2].astype(np.float64) ** 2))
        for k, (first, length) in enumerate(windows):
            lo, hi = max(first, at), min(first + length, at + count)
            if lo < hi:
                kept[k] += piece[(lo - at) * frame_bytes:(hi - at) * frame_bytes]
        at += count
    p.stdout.read()
    if p.wait() != 0 or at != total:
        raise RuntimeError(f"export {' '.join(args)}: status {p.returncode}, {at} of {total}")
    out = []
    for b in kept:
        if dtype == "int32":  # 24-bit: three bytes a sample, widened
            raw = np.frombuffer(bytes(b), np.uint8).reshape(-1, 3)
            v = (raw[:, 0].astype(np.int32) | (raw[:, 1].astype(np.int32) << 8)
                 | (raw[:, 2].astype(np.int32) << 16))
            v = np.where(v >= 1 << 23, v - (1 << 24), v).astype(np.float64) / 8388607.0
        else:
            v = np.frombuffer(bytes(b), dtype).astype(np.float64) / FULL_SCALE[dtype]
        out.append(v.reshape(-1, 2))
    return rate, dtype, total, out, math.sqrt(squares / max(total, 1))


def check_window(name, kind, f1, f2, seconds, rate, dtype, lead, first, data, tolerance):
    """One window of a pass against the formula: its samples; the phase, fitted block by block
    (a sin + b cos of the defined phase: the offset atan2(b, a)); the instantaneous frequency
    from zero crossings ten half cycles apart against the defined one over the same time."""
    n = np.arange(first, first + len(data)) - lead
    x, cycles, n_frames = sweep_at(kind, f1, f2, seconds, rate, np.maximum(n, 0))
    x = np.where(n < 0, 0.0, x)
    error = np.max(np.abs(data[:, 0] - x)) / lsb(dtype)
    if error > tolerance:
        fail(f"{name}: a sample lies {error:.3f} LSB from the formula")
    fade = min(nearest(FADE_SECONDS * rate), n_frames // 4)
    inside = (n >= 2 * fade) & (n < n_frames - 2 * fade)
    y, c, t = data[inside, 0], cycles[inside], n[inside] / rate
    phase_error = 0.0
    for at in range(0, len(y) - 1023, 1024):
        angle = 2.0 * math.pi * (c[at:at + 1024] - np.floor(c[at:at + 1024]))
        basis = np.stack([np.sin(angle), np.cos(angle)], axis=1)
        (a, b), *_ = np.linalg.lstsq(basis, y[at:at + 1024], rcond=None)
        phase_error = max(phase_error, abs(math.atan2(b, a)))
    s0, s1 = y[:-1], y[1:]
    cross = np.nonzero((s0 < 0) & (s1 >= 0) | (s0 > 0) & (s1 <= 0))[0]
    tz = t[cross] + s0[cross] / (s0[cross] - s1[cross]) / rate
    a, b = tz[:-10], tz[10:]
    if kind == "sync":
        L = sync_length(f1, f2, seconds)
        defined = f1 * L * (np.exp(b / L) - np.exp(a / L)) / (b - a)
    else:
        defined = f1 + (f2 - f1) * (a + b) / (2.0 * seconds)
    keep = defined < 0.1 * rate
    if not keep.any():
        fail(f"{name}: no frequency below a tenth of the rate to measure")
        return error, phase_error, 1.0
    freq_error = float(np.max(np.abs(5.0 / (b - a) / defined - 1.0)[keep]))
    if phase_error > 0.001 or freq_error > 0.0005:
        fail(f"{name}: phase {phase_error:.4f} rad, frequency {100 * freq_error:.4f} % from the "
             f"formula")
    return error, phase_error, freq_error


def run_long(tessimar, work):
    del work  # nothing is kept on disk
    # kind, f1, f2, seconds, lead-in, rate, options, LSB tolerance
    cases = [
        ("sync", 20, 20000, 30.0, 1.0, 192000, ["--format", "f32"], 1.0),
        ("linear", 30, 9000, 50.0, 0.5, 96000, ["--format", "s24"], 0.5 + 1e-6),
    ]
    for kind, f1, f2, seconds, lead, rate, options, tolerance in cases:
        name = f"{kind} {f1}..{f2} Hz {seconds} s after {lead} s at {rate} Hz {' '.join(options)}"
        _, _, n_frames = sweep_at(kind, f1, f2, seconds, rate, np.arange(1))
        lead_frames = nearest(lead * rate)
        total = lead_frames + n_frames
        if total <= 1 << 22:
            fail(f"{name}: {total} frames is not a pass too long to hold")
        w = rate // 2
        windows = [(0, lead_frames + w), (lead_frames + n_frames // 2 - w // 2, w),
                   (total - w, w)]
        args = ["--signal", f"{kind}-sweep", "--f1", str(f1), "--f2", str(f2), "--sweep-seconds",
                str(seconds), "--lead-in", str(lead), "--rate", str(rate), "--left-level",
                "0"] + options
        got_rate, dtype, frames, parts, _ = streamed_windows(tessimar, args, windows)
        if got_rate != rate or frames != total:
            fail(f"{name}: {frames} frames at {got_rate} Hz, want {total} at {rate}")
            continue
        if np.any(parts[0][:lead_frames] != 0.0):
            fail(f"{name}: the lead-in is not silent")
        for label, (first, _), data in zip(("start", "middle", "end"), windows, parts):
            error, phase, freq = check_window(f"{name} {label}", kind, f1, f2, seconds, rate,
                                              dtype, lead_frames, first, data, tolerance)
            print(f"{name}, {label} at frame {first}: {error:.3f} LSB, phase within "
                  f"{phase:.2e} rad, frequency within {100 * freq:.2e} %")

    # A dithered pass too long to hold, played twice and a bit: every pass the same samples.
    rate = 192000
    args = ["--signal", "linear-sweep", "--f1", "20", "--f2", "20000", "--sweep-seconds", "23",
            "--rate", str(rate),
            "--oscillator", "precise", "--dither", "tpdf", "--seconds", "46.5"]
    n_frames = nearest(23 * rate)
    w = 50000
    windows = [(0, w), (n_frames - w, 2 * w), (2 * n_frames - w, 2 * w)]
    _, dtype, frames, parts, _ = streamed_windows(tessimar, args, windows)
    first = parts[0]
    if frames != nearest(46.5 * rate) or n_frames <= 1 << 22:
        fail(f"dithered repeat: {frames} frames, pass {n_frames}")
    elif not (np.array_equal(parts[1][w:], first) and np.array_equal(parts[2][w:], first)
              and np.array_equal(parts[1][:w], parts[2][:w])):
        fail("dithered repeat: the passes differ")
    else:
        x, _, _ = sweep_at("linear", 20, 20000, 23, rate, np.arange(w))
        # -20 dB: a peak of round(0.1 x 32767), scaled by 32766/32767 for the dither's room.
        error = np.max(np.abs(first[:, 0] - 3277.0 / 32767.0 * 32766.0 / 32767.0 * x)) / lsb(dtype)
        if error > 1.5 or np.array_equal(first[:, 0], first[:, 1]):
            fail(f"dithered repeat: {error:.2f} LSB from the formula, or channels dithered alike")
        print(f"dithered repeat: three passes alike; the start within {error:.2f} LSB (dither)")

    # An RMS level on a pass too long to hold: measured over the pass, made with the peak gain
    # that gives it (a full-scale sine being 0 dB), however the pass is made.
    args = ["--signal", "sync-sweep", "--sweep-seconds", "25", "--rate", "192000", "--format",
            "f32", "--level-is", "rms", "--left-level", "6"]
    _, _, frames, _, rms = streamed_windows(tessimar, args, [])
    db = 20.0 * math.log10(rms * math.sqrt(2.0))
    print(f"RMS level of a {frames}-frame pass: {db:.4f} dB, asked -6 dB")
    if frames <= 1 << 22 or abs(db + 6.0) > 0.001:
        fail(f"RMS level of a {frames}-frame pass: {db:.4f} dB, asked -6 dB")

    # An hour's sweep at 192 kHz in float: its first two seconds, as playing puts them out.
    for kind in ("sync", "linear"):
        name = f"{kind} 3600 s at 192 kHz, first 2 s"
        args = ["--signal", f"{kind}-sweep", "--range", "wide", "--sweep-seconds", "3600",
                "--rate", "192000", "--format", "f32", "--left-level", "0", "--seconds", "2"]
        _, dtype, frames, parts, _ = streamed_windows(tessimar, args, [(0, 2 * 192000)])
        if frames != 2 * 192000:
            fail(f"{name}: {frames} frames")
            continue
        error, phase, freq = check_window(name, kind, 20, 20000, 3600.0, 192000, dtype, 0, 0,
                                          parts[0], 1.0)
        print(f"{name}: {error:.3f} LSB, phase within {phase:.2e} rad, frequency within "
              f"{100 * freq:.2e} %")


def main():
    tessimar, group = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        {"shape": run_shape, "deconvolution": run_deconvolution,
         "formats": run_formats,
         "long": run_long}[group](tessimar, work)
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
