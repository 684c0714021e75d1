#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Every rate x sample format x mode that `tessimar export` writes, read by sox, libsndfile and
ffmpeg: the header's fields as written (plain PCM at 16 bits; WAVE_FORMAT_EXTENSIBLE with valid
bits, channel mask 0x3 and the PCM or float sub-format above; the float files' fact chunk), the
length in seconds the mode gives at the rate, and the same samples from every reader.

Usage: format_readers.py TESSIMAR
"""
import os
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np

RATES = [44100, 48000, 88200, 96000, 192000]
FORMATS = ["s16", "s24", "f32"]
GUID_TAIL = bytes([0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38,
                   0x9B, 0x71])


def fast_frames(rate, steps):
    # Every step as long as at 44.1 kHz, rounded to whole frames at the rate.
    all_steps = steps + steps // 3
    step = 57330 // all_steps
    return int(np.floor(step * rate / 44100 + 0.5)) * all_steps


# name, options, frames at the rate; every mode at every rate and format.
MODES = [
    ("fast-smooth", "--range wide", lambda r: fast_frames(r, 1000)),
    ("fast-stepped", "--speed fast-stepped --trigger --channels 180", lambda r: fast_frames(r, 20)),
    ("white", "--speed white --seed 5", lambda r: round(1.3 * r)),
    ("impulse", "--speed impulse --left-level 0", lambda r: round(1.3 * r)),
    ("pink", "--speed pink --channels independent --right-level 30", lambda r: round(1.3 * r)),
    ("slow", "--speed slow --duration 5 --steps 10 --oscillator precise --waveform square",
     lambda r: 10 * (500 * r // 1000)),
    ("slow-loop", "--speed slow-loop --duration 5 --steps 10 --seconds 6.5 --markers",
     lambda r: 6.5 * r),
    ("no-sweep", "--speed no-sweep --f1 997.5 --oscillator precise --seconds 0.5 --channels 90",
     lambda r: r // 2),
    ("manual", "--speed manual --seconds 0.25 --waveform triangle", lambda r: r // 4),
    ("smpte", "--signal smpte --channels 90", lambda r: r),
    ("multitone", "--signal multitone", lambda r: round(65536 / 44100 * r) // 4 * 4),
    ("bursts", "--signal bursts --bursts 40,200 --seconds 4", lambda r: 4 * r),
]

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def chunks(data):
    """(id, offset of body, size) of each top-level chunk after "RIFF" size "WAVE"."""
    out = []
    at = 12
    while at + 8 <= len(data):
        cid, size = data[at:at + 4].decode("latin-1"), struct.unpack_from("<I", data, at + 4)[0]
        out.append((cid, at + 8, size))
        at += 8 + size + (size & 1)
    return out


def own_samples(data, body, size, fmt):
    raw = data[body:body + size]
    if fmt == "s16":
        return np.frombuffer(raw, "<i2").astype(np.float64) / 32768.0
    if fmt == "f32":
        return np.frombuffer(raw, "<f4").astype(np.float64)
    b = np.frombuffer(raw, np.uint8).reshape(-1, 3).astype(np.int32)
    v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
    v = np.where(v >= 1 << 23, v - (1 << 24), v)
    return v.astype(np.float64) / 8388608.0


def check(path, name, rate, fmt, frames):
    what = f"{name} {rate} {fmt}"
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return fail(f"{what}: not a RIFF/WAVE file")
    if struct.unpack_from("<I", data, 4)[0] != len(data) - 8:
        fail(f"{what}: RIFF size is not the file's length less 8")
    found = {cid: (body, size) for cid, body, size in chunks(data)}
    order = [cid for cid, _, _ in chunks(data)]
    bits = {"s16": 16, "s24": 24, "f32": 32}[fmt]
    body, size = found["fmt "]
    tag, channels, r, byte_rate, align, container = struct.unpack_from("<HHIIHH", data, body)
    if (channels, r, align, container, byte_rate) != (2, rate, 2 * bits // 8, bits,
                                                      rate * 2 * bits // 8):
        fail(f"{what}: fmt fields {channels} {r} {align} {container} {byte_rate}")
    if fmt == "s16":
        if (tag, size) != (1, 16):
            fail(f"{what}: 16-bit fmt chunk tag {tag:#x} size {size}, want plain PCM")
    else:
        extra, valid, mask = struct.unpack_from("<HHI", data, body + 16)
        sub = struct.unpack_from("<H", data, body + 24)[0]
        if (tag, size, extra, valid, mask) != (0xFFFE, 40, 22, bits, 3):
            fail(f"{what}: extensible fields {tag:#x} {size} {extra} {valid} {mask:#x}")
        if sub != (3 if fmt == "f32" else 1) or data[body + 26:body + 40] != GUID_TAIL:
            fail(f"{what}: sub-format GUID {data[body + 24:body + 40].hex()}")
    if fmt == "f32":
        if "fact" not in found or order.index("fact") > order.index("data"):
            fail(f"{what}: no fact chunk before data")
        elif struct.unpack_from("<I", data, found["fact"][0])[0] != frames:
            fail(f"{what}: fact frames {struct.unpack_from('<I', data, found['fact'][0])[0]}")
    elif "fact" in found:
        fail(f"{what}: a fact chunk in an integer file")
    if "LIST" not in found:
        fail(f"{what}: no INFO list")
    body, size = found["data"]
    if size != frames * 2 * bits // 8:
        fail(f"{what}: {size} data bytes, want {frames} frames ({frames / rate:.4f} s)")
    own = own_samples(data, body, size, fmt)

    # libsndfile, sox and ffprobe on the header; sox and ffmpeg on the samples.
    info = subprocess.run(["sndfile-info", path], capture_output=True, text=True).stdout
    for want in [f"Sample Rate : {rate}", f"Frames      : {frames}", "Channels    : 2"]:
        if want not in info:
            fail(f"{what}: sndfile-info lacks '{want}'")
    soxi = [subprocess.run(["soxi", flag, path], capture_output=True, text=True).stdout.strip()
            for flag in ["-r", "-c", "-b", "-s"]]
    if soxi != [str(rate), "2", str(bits), str(frames)]:
        fail(f"{what}: soxi says {soxi}")
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                            "stream=sample_rate,channels,codec_name,duration_ts", "-of",
                            "default=nw=1", path], capture_output=True, text=True).stdout
    codec = {"s16": "pcm_s16le", "s24": "pcm_s24le", "f32": "pcm_f32le"}[fmt]
    for want in [f"sample_rate={rate}", "channels=2", f"codec_name={codec}",
                 f"duration_ts={frames}"]:
        if want not in probe.split():
            fail(f"{what}: ffprobe lacks '{want}' ({' '.join(probe.split())})")
    by_sox = np.frombuffer(subprocess.run(["sox", path, "-t", "f64", "-"], capture_output=True,
                                          check=True).stdout, "<f8")
    by_ffmpeg = np.frombuffer(subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "f64le",
                                              "-c:a", "pcm_f64le", "-"], capture_output=True,
                                             check=True).stdout, "<f8")
    # sox holds samples as 32-bit integers: float values come back to within its 2^-31 step.
    sox_step = 2.0 ** -31 if fmt == "f32" else 0.0
    for reader, samples, step in [("sox", by_sox, sox_step), ("ffmpeg", by_ffmpeg, 0.0)]:
        if samples.shape != own.shape or np.max(np.abs(samples - own), initial=0.0) > step:
            fail(f"{what}: {reader}'s {samples.size} samples differ from the data chunk's "
                 f"{own.size}")


def export_and_check(tessimar, env, work, rate, fmt, mode):
    """Exports one case and reads it back; True when the export succeeded."""
    name, options, frames = mode
    path = os.path.join(work, f"{name}-{rate}-{fmt}.wav")
    args = [tessimar, "export", "-q", path, "--rate", str(rate), "--format", fmt]
    result = subprocess.run(args + options.split(), capture_output=True, text=True, env=env)
    if result.returncode != 0:
        fail(f"{name} {rate} {fmt}: export failed: {result.stderr.strip()}")
        return False
    check(path, name, rate, fmt, int(frames(rate)))
    os.remove(path)
    return True


def main():
    tessimar = sys.argv[1]
    env = dict(os.environ, SOURCE_DATE_EPOCH="1709942400")
    # The cases are independent and their time goes into the programs started for them, so one
    # thread a core starts them side by side.
    workers = max(1, len(os.sched_getaffinity(0)))
    with tempfile.TemporaryDirectory() as work, ThreadPoolExecutor(workers) as pool:
        done = list(pool.map(lambda case: export_and_check(tessimar, env, work, *case),
                             [(rate, fmt, mode) for rate in RATES for fmt in FORMATS
                              for mode in MODES]))
    cases = sum(done)
    print(f"{cases} files read by sox, libsndfile and ffmpeg")
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
