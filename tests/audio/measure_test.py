#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""`tessimar measure` over real loopbacks that this test starts for itself: a PulseAudio null
sink with the module's default options (an idle sink holds 2 s), recorded from its monitor
natively and through PortAudio (the ALSA pulse plugin), or PipeWire's null sink through its pulse
server, natively. The figures are checked against the recording kept with --recording, read here
with numpy and nothing of the program's: the played block must be in it bit-exactly (16-bit at
100 % volume comes back exact from both null sinks, PipeWire's float mix included, at the
graph's rate) at the delay measure reports, the response flat,
a steady tone's level and THD+N those of an independent sine fit. The bad takes (an unknown input,
a source that records silence, a server killed mid-take, Ctrl-C) must each end with a message, a
non-zero status, no figure and no file.

Usage: measure_test.py TESSIMAR SCRIPT_DIR pulse|pipewire
"""
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import types

import numpy as np

TESSIMAR = os.path.realpath(sys.argv[1])
SCRIPTS = os.path.realpath(sys.argv[2])
SERVER = sys.argv[3]
failures = []

# The signals of the takes: a 2 s synchronized sweep over the audio band, and a 1 s tone of the
# precise oscillator near full scale (16-bit THD+N is then far below -90 dB).
# PipeWire's graph runs at 48 kHz: a 44.1 kHz stream goes through its resampler both ways, which
# rolls the response off by tens of dB near 20 kHz, so its takes are at the graph's rate.
RATE = 44100 if SERVER == "pulse" else 48000
SWEEP = ["--signal", "sync-sweep", "--f1", "20", "--f2", "20000", "--sweep-seconds", "2",
         "--lead-in", "0.1", "--left-level", "3", "--rate", str(RATE)]
TONE = ["--speed", "no-sweep", "--f1", "997", "--seconds", "1", "--left-level", "1",
        "--oscillator", "precise", "--rate", str(RATE)]


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def read_wav(path):
    """(rate, frames x channels float64 at full scale 1, ICMT text) of a PCM or float WAV."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + ": not RIFF/WAVE")
    at, fmt, samples, comment = 12, None, None, ""
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            samples = body
        elif cid == b"LIST" and body[:4] == b"INFO":
            i = 4
            while i + 8 <= len(body):
                sid, ssize = body[i:i + 4], struct.unpack("<I", body[i + 4:i + 8])[0]
                if sid == b"ICMT":
                    comment = body[i + 8:i + 8 + ssize].rstrip(b"\0").decode()
                i += 8 + ssize + (ssize & 1)
        at += 8 + size + (size & 1)
    tag, channels, rate, bits = fmt
    if tag == 3 and bits == 32:
        x = np.frombuffer(samples, "<f4").astype(np.float64)
    elif tag == 1 and bits == 16:
        x = np.frombuffer(samples, "<i2") / 32768.0
    else:
        raise ValueError(f"{path}: format {tag}/{bits} not read here")
    return rate, x.reshape(-1, channels), comment


def start_server(folder):
    """Starts the sound server under folder; returns the environment pointing at it."""
    env = dict(os.environ, TMPDIR=os.path.join(folder, "tmp"))
    os.makedirs(env["TMPDIR"])
    if SERVER == "pulse":
        cmd = ["sh", os.path.join(SCRIPTS, "pulse_sink.sh"), "start", folder + "/server", "default"]
    else:
        cmd = ["sh", os.path.join(SCRIPTS, "pipewire_server.sh"), "start", folder + "/server"]
    out = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        raise RuntimeError("the sound server did not start: " + out.stderr)
    for line in out.stdout.splitlines():
        name, _, value = line.partition("=")
        env[name] = value
    conf = os.path.join(folder, "asound.conf")
    with open(conf, "w") as f:
        f.write("pcm.!default { type pulse }\nctl.!default { type pulse }\n")
    env["ALSA_CONFIG_PATH"] = conf
    return env


def stop_server(folder, env):
    script = "pulse_sink.sh" if SERVER == "pulse" else "pipewire_server.sh"
    subprocess.run(["sh", os.path.join(SCRIPTS, script), "stop", folder + "/server"], env=env,
                   timeout=30)


def measure(env, args, timeout=60):
    return subprocess.run([TESSIMAR, "measure", "-q"] + args, env=env, capture_output=True,
                          text=True, timeout=timeout)


def reference(env, folder, args):
    path = os.path.join(folder, "reference.wav")
    out = subprocess.run([TESSIMAR, "export", path, "-q"] + args, env=env, capture_output=True,
                         text=True, timeout=60)
    if out.returncode != 0:
        raise RuntimeError("export: " + out.stderr)
    return read_wav(path)[1]


def take(env, folder, name, args):
    """A take that must succeed: (its JSON, the recording as numpy reads it)."""
    path = os.path.join(folder, name + ".wav")
    out = measure(env, args + ["--recording", path, "--json"])
    if out.returncode != 0:
        fail(f"{name}: status {out.returncode}: {out.stderr.strip()}")
        return None, None
    reading = json.loads(out.stdout)
    rate, rec, comment = read_wav(path)
    if not comment.startswith("tessimar export "):
        fail(f"{name}: the recording is not described: {comment!r}")
    if rate != RATE:
        fail(f"{name}: recorded at {rate} Hz")
    return reading, rec


def check_bit_exact(name, ref, rec, delay, played):
    """The block at delay, exactly, in 16-bit steps; silence on either side of it; and what
    measure says it played is that block's length."""
    if played != len(ref):
        fail(f"{name}: played {played} frames, the export has {len(ref)}")
    codes = rec * 32768.0
    if not np.array_equal(codes, np.round(codes)):
        fail(f"{name}: the recording holds values between 16-bit steps")
        return
    block = rec[delay:delay + len(ref)]
    if len(block) < len(ref):
        fail(f"{name}: the recording ends {len(ref) - len(block)} frames into the block")
        return
    if not np.array_equal(block, ref):
        bad = np.flatnonzero(np.any(block != ref, axis=1))
        fail(f"{name}: {len(bad)} frames differ from the block at delay {delay}, the first at "
             f"{bad[0]}")
    if np.any(rec[:delay] != 0) or np.any(rec[delay + len(ref):] != 0):
        fail(f"{name}: sound outside the block")


def numpy_delay(rec, ref):
    n = 1 << int(np.ceil(np.log2(len(rec) + len(ref))))
    c = np.fft.irfft(np.fft.rfft(rec, n) * np.conj(np.fft.rfft(ref, n)), n)[:len(rec)]
    return int(np.argmax(np.abs(c)))


def check_sweep(name, reading, rec, ref):
    m = reading["measure"]
    delay = m["delayFrames"]
    if delay != numpy_delay(rec[:, 0], ref[:, 0]):
        fail(f"{name}: delay {delay}, numpy's cross-correlation finds "
             f"{numpy_delay(rec[:, 0], ref[:, 0])}")
    if reading["delay"]["frames"] != delay:
        fail(f"{name}: the deconvolution reads {reading['delay']['frames']} frames, the take "
             f"{delay}")
    if m["leadFrames"] <= 0 or not m["latencyMs"] < 1000:
        fail(f"{name}: lead {m['leadFrames']} frames, latency {m['latencyMs']} ms")
    # The program's response, and numpy's: the recorded block's spectrum over the played one's.
    band = [(hz, db) for hz, db, _ in reading["response"] if 20 <= hz <= 20000]
    worst_hz, worst = max(((hz, abs(db)) for hz, db in band), key=lambda p: p[1])
    if not band or worst > 0.05:
        fail(f"{name}: the response strays {worst:.3f} dB from flat at {worst_hz:.0f} Hz")
    seg = rec[delay:delay + len(ref), 0]
    n = len(ref)
    spectrum = np.fft.rfft(seg, n) / np.fft.rfft(ref[:, 0], n)
    hz = np.fft.rfftfreq(n, 1 / RATE)
    inside = (hz >= 20) & (hz <= 20000)
    numpy_worst = np.max(np.abs(20 * np.log10(np.abs(spectrum[inside]))))
    if numpy_worst > 0.05:
        fail(f"{name}: numpy reads the response {numpy_worst:.3f} dB from flat")
    check_bit_exact(name, ref, rec, delay, reading["measure"]["playedFrames"])
    print(f"{name}: delay {delay} frames, latency {m['latencyMs']} ms, response within "
          f"{worst:.4f} dB (numpy {numpy_worst:.4f} dB)", flush=True)


def check_tone(name, reading, rec, ref):
    delay = reading["measure"]["delayFrames"]
    check_bit_exact(name, ref, rec, delay, reading["measure"]["playedFrames"])
    # An independent three-parameter sine fit over the middle of the tone.
    x = rec[delay + RATE // 10:delay + len(ref) - RATE // 10, 0]
    t = np.arange(len(x)) / RATE
    basis = np.stack([np.sin(2 * np.pi * 997 * t), np.cos(2 * np.pi * 997 * t), np.ones_like(t)], 1)
    coef, *_ = np.linalg.lstsq(basis, x, rcond=None)
    residual = x - basis @ coef
    amplitude = np.hypot(coef[0], coef[1])
    level = 20 * np.log10(amplitude)
    thdn = 10 * np.log10(np.mean(residual ** 2) / (amplitude ** 2 / 2))
    if abs(reading["levelDbfs"] - level) > 0.01 or abs(level + 1.0) > 0.01:
        fail(f"{name}: level {reading['levelDbfs']} dBFS, numpy's fit {level:.4f} dBFS")
    if not reading["thdnDb"] < -90 or not thdn < -90 or abs(reading["thdnDb"] - thdn) > 1.0:
        fail(f"{name}: THD+N {reading['thdnDb']} dB, numpy's fit {thdn:.2f} dB")
    print(f"{name}: level {reading['levelDbfs']} dBFS, THD+N {reading['thdnDb']} dB "
          f"(numpy {level:.4f} dBFS, {thdn:.2f} dB)", flush=True)


def check_picture(env, folder, args):
    """-o passes through to the analysis: the picture is written, its figures are the summary's
    and it names the take as the summary does, not the private file it was read from."""
    path = os.path.join(folder, "take.png")
    # Qt, which draws the picture, keeps a runtime folder of its own: the test's, not TMPDIR.
    runtime = os.path.join(folder, "qt-runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    out = measure(dict(env, XDG_RUNTIME_DIR=runtime), args + ["-o", path])
    if out.returncode != 0:
        fail(f"picture: status {out.returncode}: {out.stderr.strip()}")
        return
    from PIL import Image  # only here: the other checks need no PIL
    with Image.open(path) as picture:
        size, texts = picture.size, dict(picture.text)
    if size != (1200, 800):
        fail(f"picture: {size}")
    summary = [" ".join(line.split()) for line in out.stdout.splitlines()]
    missing = [line for line in texts.get("Figures", "").splitlines()
               if " ".join(line.split()) not in summary]
    if missing or not texts.get("Figures"):
        fail(f"picture: figures not in the summary: {missing}")
    if texts.get("Recording") != "(the take, not kept)":
        fail(f"picture: the recording is named {texts.get('Recording')!r}")


def expect_refused(name, out, path, words):
    if out.returncode in (0, None) or out.returncode >= 128:
        fail(f"{name}: status {out.returncode}, want a refusal")
    if words not in out.stderr:
        fail(f"{name}: {out.stderr.strip()!r} lacks {words!r}")
    if out.stdout:
        fail(f"{name}: printed a figure: {out.stdout[:200]!r}")
    if os.path.exists(path):
        fail(f"{name}: left {path}")


def leftovers(env):
    return os.listdir(env["TMPDIR"])


def bad_takes(env, folder):
    path = os.path.join(folder, "bad.wav")
    out = measure(env, TONE + ["--input", "pulse:nothere", "--recording", path])
    expect_refused("unknown input", out, path, 'no input device named "pulse:nothere"')
    if out.returncode != 1:
        fail(f"unknown input: status {out.returncode}")
    # A second null sink that nothing plays into: its monitor records silence.
    load = subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=quietsink"],
                          env=env, capture_output=True, text=True, timeout=20)
    if load.returncode != 0:
        fail("no second sink: " + load.stderr)
    else:
        out = measure(env, TONE + ["--input", "pulse:quietsink.monitor", "--recording", path])
        expect_refused("silent source", out, path, "the input recorded silence")
    # The server held up for 0.6 s mid-take: a gap on the way out (and in), so no figure.
    proc = subprocess.Popen([TESSIMAR, "measure", "-q", "--recording", path] + SWEEP, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    time.sleep(3.0)
    pid = int(open(os.path.join(folder, "server", "pulse.pid")).read())
    os.kill(pid, signal.SIGSTOP)
    time.sleep(0.6)
    os.kill(pid, signal.SIGCONT)
    stdout, stderr = proc.communicate(timeout=30)
    out = types.SimpleNamespace(returncode=proc.returncode, stdout=stdout, stderr=stderr)
    expect_refused("server held up", out, path, "no figure is read")
    print(f"server held up: {stderr.strip()}", flush=True)
    # Ctrl-C mid-take: stops at once, status 130, nothing left behind.
    proc = subprocess.Popen([TESSIMAR, "measure", "-q", "--recording", path] + SWEEP, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    time.sleep(3.0)
    sent = time.monotonic()
    proc.send_signal(signal.SIGINT)
    stdout, stderr = proc.communicate(timeout=20)
    if proc.returncode != 130:
        fail(f"Ctrl-C: status {proc.returncode}: {stderr.strip()}")
    if time.monotonic() - sent > 2.5:
        fail(f"Ctrl-C: took {time.monotonic() - sent:.2f} s to stop")
    if stdout or os.path.exists(path):
        fail("Ctrl-C: a figure or a file after it")
    if leftovers(env):
        fail(f"Ctrl-C: left {leftovers(env)} in TMPDIR")


def server_goes_away(env, folder):
    """Last: the server is killed 1 s into a 4 s sweep (after the input's start, which on
    PulseAudio's idle default sink waits out the sink's 2 s)."""
    path = os.path.join(folder, "gone.wav")
    sweep = SWEEP[:SWEEP.index("--sweep-seconds")] + ["--sweep-seconds", "4"] + \
        SWEEP[SWEEP.index("--sweep-seconds") + 2:]
    proc = subprocess.Popen([TESSIMAR, "measure", "-q", "--recording", path] + sweep, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    time.sleep(3.0 if SERVER == "pulse" else 1.0)
    pids = []
    for name in ("pulse.pid", "pipewire-pulse.pid", "pipewire.pid"):
        try:
            pids.append(int(open(os.path.join(folder, "server", name)).read()))
        except OSError:
            pass
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    stdout, stderr = proc.communicate(timeout=20)
    out = types.SimpleNamespace(returncode=proc.returncode, stdout=stdout, stderr=stderr)
    expect_refused("server gone", out, path, "no figure is read")
    print(f"server gone: {stderr.strip()}", flush=True)
    if leftovers(env):
        fail(f"server gone: left {leftovers(env)} in TMPDIR")


def main():
    folder = tempfile.mkdtemp(prefix="tessimar-measure-test-")
    env = None
    try:
        env = start_server(folder)
        monitor = ["--input", "pulse:testsink.monitor"]
        if SERVER == "pulse":
            listed = subprocess.run([TESSIMAR, "devices"], env=env, capture_output=True,
                                    text=True, timeout=20).stdout
            if "pulse:testsink.monitor\tMonitor of Null Output\tpulse\tinput, monitor" not in listed:
                fail("devices does not list the monitor as an input: " + listed)
            inputs = json.loads(subprocess.run([TESSIMAR, "devices", "--inputs", "--json"],
                                               env=env, capture_output=True, text=True,
                                               timeout=20).stdout)
            if not any(d["id"] == "pulse:testsink.monitor" and d["monitor"] for d in inputs):
                fail(f"devices --inputs --json: {inputs}")
        ref = reference(env, folder, SWEEP)
        routes = [("sweep native", monitor)]
        if SERVER == "pulse":
            routes.append(("sweep through PortAudio", ["--input", "alsa:default"]))
        for name, route in routes:
            reading, rec = take(env, folder, name.replace(" ", "-"), SWEEP + route)
            if reading is not None:
                check_sweep(name, reading, rec, ref)
        ref = reference(env, folder, TONE)
        reading, rec = take(env, folder, "tone", TONE + monitor)
        if reading is not None:
            check_tone("tone native", reading, rec, ref)
        check_picture(env, folder, TONE + monitor)
        if SERVER == "pulse":
            # A pair without --seconds plays whole blocks for 3 s (its note says so), and the
            # kept recording holds exactly that.
            reading, rec = take(env, folder, "ccif", ["--signal", "ccif", "--left-level", "1"] +
                                monitor)
            if reading is not None:
                ref = reference(env, folder, ["--signal", "ccif", "--left-level", "1",
                                              "--seconds", "3"])
                check_bit_exact("ccif", ref, rec, reading["measure"]["delayFrames"],
                                reading["measure"]["playedFrames"])
                if not reading["imdDb"] < -90:
                    fail(f"ccif: IMD {reading['imdDb']} dB")
            bad_takes(env, folder)
        server_goes_away(env, folder)
    except (RuntimeError, ValueError, subprocess.TimeoutExpired) as e:
        fail(str(e))
    finally:
        if env is not None:
            stop_server(folder, env)
        shutil.rmtree(folder, ignore_errors=True)
    print(f"measure ({SERVER}): {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
