"""`tessimar analyse` against figures computed here, apart from the program.

Tessimar's own exports go through a device under test made outside the program: sox's filters
and gain (their response read from sox's own impulse response with numpy's FFT), a polynomial
and noise applied with numpy (the harmonics' levels from numpy's FFT of the polynomial over one
cycle, THD+N from numpy's least-squares sine fit), a delay by padding. The readings must agree:
response within 0.05 dB over 20 Hz .. 20 kHz, harmonics within 0.5 dB down to -100 dBc in 24-bit,
THD+N within 0.3 dB, the delay within a frame. The refusals: each bad input gives exit status 1,
one line naming the problem, and no figure.

Usage: analyse_test.py TESSIMAR GROUP   (GROUP: sweep, tone, quiet, refusals)
"""
import json
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 48000
LEVEL = 6  # dB below full scale (the sweep's and the tone's peak)


def run(args, check=True):
    p = subprocess.run([TESSIMAR] + args, capture_output=True, text=True)
    if check and p.returncode != 0:
        sys.exit(f"FAIL: {' '.join(args)}: exit {p.returncode}: {p.stderr}")
    return p


def sox(*args):
    subprocess.run(["sox", "-q"] + [str(a) for a in args], check=True)


def read24(path):
    """A 24-bit file's samples over 2^23, read by sox (the exports are WAVE_FORMAT_EXTENSIBLE)."""
    raw = path + ".s32"
    sox(path, "-t", "raw", "-e", "signed-integer", "-b", "32", raw)
    channels = int(subprocess.run(["soxi", "-c", path], capture_output=True, text=True).stdout)
    v = np.fromfile(raw, dtype="<i4").astype(np.float64) / 2.0 ** 31
    return v.reshape(-1, channels), int(subprocess.run(["soxi", "-r", path], capture_output=True, text=True).stdout)


def write24(path, x, rate):
    if len(x) % 2:  # whole bytes in pairs: the data chunk then needs no pad byte
        x = np.concatenate([x, np.zeros((1, x.shape[1]))])
    q = np.clip(np.round(x * 2.0 ** 23), -(1 << 23), (1 << 23) - 1).astype(np.int64)
    q = np.where(q < 0, q + (1 << 24), q).astype(np.uint32)
    b = np.stack([q & 255, (q >> 8) & 255, (q >> 16) & 255], axis=-1).astype(np.uint8)
    with wave.open(path, "wb") as w:
        w.setnchannels(x.shape[1])
        w.setsampwidth(3)
        w.setframerate(rate)
        w.writeframes(b.tobytes())


def analyse(args):
    return json.loads(run(["analyse", "--json"] + args).stdout)


def polynomial_harmonics(coeffs, amplitude):
    """dBc of harmonics 2.. of y = sum c_k x^k for x = amplitude sin(theta), by FFT over a cycle."""
    theta = 2 * np.pi * np.arange(4096) / 4096
    y = np.polynomial.polynomial.polyval(amplitude * np.sin(theta), coeffs)
    c = np.abs(np.fft.rfft(y)) / 2048
    return {k: 20 * np.log10(c[k] / c[1]) for k in range(2, 11)}, c[1]


FAILS = []


def expect(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        FAILS.append(what)


# Harmonic coefficients: 2nd at -40 dBc, 3rd -60, 4th -80, 5th -100 at the level played.
def coefficients(amplitude):
    a = amplitude
    return [0.0, 1.0, 2 * 10 ** (-40 / 20) / a, 4 * 10 ** (-60 / 20) / a ** 2,
            8 * 10 ** (-80 / 20) / a ** 3, 16 * 10 ** (-100 / 20) / a ** 4]


def sweep_group(tmp):
    sweep = os.path.join(tmp, "sweep.wav")
    # The band read, 20 Hz .. 20 kHz, swept in 5 s.
    run(["export", sweep, "--signal", "sync-sweep", "--f1", "20", "--f2", "20000",
         "--sweep-seconds", "5", "--lead-in", "0.2", "--left-level", str(LEVEL), "--rate",
         str(RATE), "--format", "s24", "--channels", "180", "--describe", "--inverse",
         os.path.join(tmp, "inverse.wav")])

    # 0. The export read against its own description: a wire, on both channels (the right one
    # inverted as the reference plays it).
    for channel in (1, 2):
        r = analyse([sweep, "--channel", str(channel)])
        pts = np.array(r["response"])
        expect(r["delay"]["frames"] == 0 and np.max(np.abs(pts[:, 1])) <= 0.01 and
               np.max(np.abs(pts[:, 2])) <= 0.1,
               f"channel {channel} of the export itself: delay {r['delay']['frames']}, gain within "
               f"{np.max(np.abs(pts[:, 1])):.4f} dB, phase within {np.max(np.abs(pts[:, 2])):.3f} deg")

    # 1. Filters, gain and a delay through sox; the response from sox's own impulse response.
    effects = ["highpass", "100", "equalizer", "1000", "1q", "3", "gain", "-6"]
    impulse = os.path.join(tmp, "impulse.wav")
    response = os.path.join(tmp, "impulse_out.wav")
    x = np.zeros((RATE * 2, 1))
    x[0, 0] = 0.25
    write_float(impulse, x, RATE)
    sox(impulse, "-e", "floating-point", "-b", "32", response, *effects)
    h = read_float(response)[:, 0] / 0.25
    rec = os.path.join(tmp, "rec.wav")
    delay_seconds = 0.0123
    sox(sweep, "-b", "24", rec, *effects, "pad", delay_seconds, "0.3")
    r = analyse([rec, "--reference", sweep])
    delay = round(delay_seconds * RATE)
    expect(abs(r["delay"]["frames"] - delay) <= 1, f"delay {r['delay']['frames']} frames, padded {delay}")
    by_inverse = analyse([rec, "--reference", os.path.join(tmp, "inverse.wav")])
    expect(by_inverse["response"] == r["response"],
           "the inverse filter's description reads the same as the sweep's")
    pts = np.array(r["response"])
    band = (pts[:, 0] >= 20) & (pts[:, 0] <= 20000)
    f = pts[band, 0]
    n = len(h)
    want = np.array([np.sum(h * np.exp(-2j * np.pi * fk * np.arange(n) / RATE)) for fk in f])
    err_db = pts[band, 1] - 20 * np.log10(np.abs(want))
    err_deg = (pts[band, 2] - np.degrees(np.angle(want)) + 180) % 360 - 180
    expect(np.max(np.abs(err_db)) <= 0.05,
           f"response over 20 Hz .. 20 kHz within 0.05 dB ({len(f)} points, worst "
           f"{np.max(np.abs(err_db)):.4f} dB)")
    expect(np.max(np.abs(err_deg)) <= 1.0,
           f"phase within 1 degree (worst {np.max(np.abs(err_deg)):.3f})")

    # 2. Harmonics from a polynomial applied here, 24-bit, delayed by 1000 frames.
    x, rate = read24(sweep)
    amplitude = 10 ** (-LEVEL / 20)
    coeffs = coefficients(amplitude)
    y = np.polynomial.polynomial.polyval(x[:, 0], coeffs) * 0.5
    y = np.concatenate([np.zeros(1000), y, np.zeros(RATE // 2)])
    dist = os.path.join(tmp, "dist.wav")
    write24(dist, y[:, None], rate)
    want, _ = polynomial_harmonics(coeffs, amplitude)
    r = analyse([dist, "--reference", sweep])
    expect(abs(r["delay"]["frames"] - 1000) <= 1, f"delay {r['delay']['frames']} frames, padded 1000")
    for k in range(2, 6):
        pts = np.array(r["harmonics"][str(k)])
        mid = (pts[:, 0] >= 100) & (pts[:, 0] * k <= 16000)
        err = pts[mid, 1] - want[k]
        expect(len(err) > 5 and np.max(np.abs(err)) <= 0.5,
               f"{k}. harmonic at {want[k]:.2f} dBc within 0.5 dB over {len(err)} points "
               f"(worst {np.max(np.abs(err)):.3f} dB)")
    lin = np.array(r["response"])
    band = (lin[:, 0] >= 20) & (lin[:, 0] <= 20000)
    # The polynomial's fundamental gain (0.5 x c1 / A) is the response.
    _, c1 = polynomial_harmonics(coeffs, amplitude)
    g = 20 * np.log10(0.5 * c1 / amplitude)
    # Up to 11 kHz: above it the polynomial's 2nd harmonic passes half the rate and aliases back
    # into the band, where it is no harmonic but part of the response.
    band = (lin[:, 0] >= 20) & (lin[:, 0] <= 11000)
    expect(np.max(np.abs(lin[band, 1] - g)) <= 0.05,
           f"distorted response flat at {g:.4f} dB within 0.05 dB over 20 Hz .. 11 kHz (worst {np.max(np.abs(lin[band, 1] - g)):.4f})")


def write_float(path, x, rate):
    # numpy's float WAV through sox from raw, so that no reader of the program's is involved.
    raw = path + ".f32"
    x.astype("<f4").tofile(raw)
    sox("-t", "raw", "-r", rate, "-e", "floating-point", "-b", "32", "-c", x.shape[1], raw, path)


def read_float(path):
    raw = path + ".f32"
    sox(path, "-t", "raw", "-e", "floating-point", "-b", "32", raw)
    return np.fromfile(raw, dtype="<f4").astype(np.float64)[:, None]


def tone_group(tmp):
    tone = os.path.join(tmp, "tone.wav")
    run(["export", tone, "--speed", "no-sweep", "--f1", "1000", "--seconds", "2", "--left-level",
         str(LEVEL), "--rate", str(RATE), "--format", "s24", "--describe"])
    x, rate = read24(tone)
    amplitude = 10 ** (-LEVEL / 20)
    coeffs = coefficients(amplitude)
    rng = np.random.default_rng(7)
    pad = 2400

    def recording(name, coeffs, noise_db):
        y = np.polynomial.polynomial.polyval(x[:, 0], coeffs) * 0.5
        y = y + rng.normal(0.0, 10 ** (noise_db / 20), len(y))
        y = np.concatenate([np.zeros(pad), y, np.zeros(pad)])
        path = os.path.join(tmp, name)
        write24(path, y[:, None], rate)
        return path, y

    def sine_fit_thdn(y, weighting):
        """THD+N by a least-squares sine fit at the played 1000 Hz over the steady part, the
        residual's power in 20 Hz .. 20 kHz by numpy's FFT, A-weighted when asked."""
        s = y[pad + 2400: pad + len(x) - 2400]
        t = np.arange(len(s)) / rate
        basis = np.stack([np.sin(2 * np.pi * 1000 * t), np.cos(2 * np.pi * 1000 * t),
                          np.ones_like(t)], 1)
        coef, *_ = np.linalg.lstsq(basis, s, rcond=None)
        e = s - basis @ coef
        spec = np.abs(np.fft.rfft(e)) ** 2
        fr = np.fft.rfftfreq(len(e), 1 / rate)
        if weighting:
            f2 = fr ** 2
            a = (12194.217 ** 2 * f2 ** 2) / ((f2 + 20.598997 ** 2) * np.sqrt(
                (f2 + 107.65265 ** 2) * (f2 + 737.86223 ** 2)) * (f2 + 12194.217 ** 2))
            spec = spec * (a / np.interp(1000.0, fr, a)) ** 2
        inband = (fr >= 20) & (fr <= 20000)
        p = 2 * np.sum(spec[inband]) / len(e) ** 2
        return 10 * np.log10(p / (0.5 * (coef[0] ** 2 + coef[1] ** 2)))

    # Harmonics down to -100 dBc over noise near the 24-bit floor.
    rec, y = recording("tone_rec.wav", coeffs, -130)
    want, c1 = polynomial_harmonics(coeffs, amplitude)
    r = analyse([rec, "--reference", tone])
    expect(abs(r["hz"] - 1000.0) < 1e-4, f"frequency {r['hz']:.6f} Hz")
    level = 20 * np.log10(0.5 * c1)
    expect(abs(r["levelDbfs"] - level) < 0.01, f"level {r['levelDbfs']:.4f} dBFS, want {level:.4f}")
    got = {h["order"]: h["dbc"] for h in r["harmonics"]}
    for k in range(2, 6):
        expect(abs(got[k] - want[k]) <= 0.5, f"{k}. harmonic {got[k]:.2f} dBc, want {want[k]:.2f}")
    thd = 10 * np.log10(sum(10 ** (want[k] / 10) for k in range(2, 11) if k * 1000 <= 20000))
    expect(abs(r["thdDb"] - thd) <= 0.3, f"THD {r['thdDb']:.3f} dB, want {thd:.3f} dB")
    # THD+N where the noise dominates (-80 dBFS RMS) and where the harmonics do, plain and
    # A-weighted (the weighting lifts the 2nd harmonic at 2 kHz by 1.2 dB).
    noisy, yn = recording("tone_noisy.wav", [0.0, 1.0], -80)
    for path, samples, name in ((rec, y, "harmonics"), (noisy, yn, "noise")):
        for weighting in (False, True):
            r = analyse([path, "--reference", tone] + (["--a-weighting"] if weighting else []))
            want_thdn = sine_fit_thdn(samples, weighting)
            expect(abs(r["thdnDb"] - want_thdn) <= 0.3,
                   f"THD+N of the {name}{' A-weighted' if weighting else ''} {r['thdnDb']:.3f} dB, "
                   f"sine fit {want_thdn:.3f} dB")


def a_weighting(fr):
    f2 = fr ** 2
    a = (12194.217 ** 2 * f2 ** 2) / ((f2 + 20.598997 ** 2) * np.sqrt(
        (f2 + 107.65265 ** 2) * (f2 + 737.86223 ** 2)) * (f2 + 12194.217 ** 2))
    a1k = (12194.217 ** 2 * 1e12) / ((1e6 + 20.598997 ** 2) * np.sqrt(
        (1e6 + 107.65265 ** 2) * (1e6 + 737.86223 ** 2)) * (1e6 + 12194.217 ** 2))
    return a / a1k


def band_dbfs(e, weighting):
    spec = np.abs(np.fft.rfft(e)) ** 2
    fr = np.fft.rfftfreq(len(e), 1 / RATE)
    if weighting:
        spec = spec * a_weighting(fr) ** 2
    inband = (fr >= 20) & (fr <= 20000)
    return 10 * np.log10(2 * 2 * np.sum(spec[inband]) / len(e) ** 2)


def quiet_group(tmp):
    """A channel the reference leaves silent: its noise, and the crosstalk of a tone."""
    rng = np.random.default_rng(11)
    silence = os.path.join(tmp, "silence.wav")
    run(["export", silence, "--speed", "no-sweep", "--left-off", "--right-off", "--seconds", "2",
         "--rate", str(RATE), "--format", "s24", "--describe"])
    noise = rng.normal(0.0, 10 ** (-100 / 20), (2 * RATE, 2))
    rec = os.path.join(tmp, "noise.wav")
    write24(rec, noise, RATE)
    x, _ = read24(rec)
    trim = RATE // 50
    for channel in (1, 2):
        r = analyse([rec, "--reference", silence, "--channel", str(channel)])
        e = x[trim:len(x) - trim, channel - 1]
        for key, weighting in (("bandDbfs", False), ("weightedDbfs", True)):
            want = band_dbfs(e, weighting)
            expect(r["signal"] == "noise" and abs(r["noise"][key] - want) <= 0.05,
                   f"channel {channel} noise {key} {r['noise'][key]:.3f} dBFS, numpy {want:.3f}")
    r = analyse([silence])
    expect(r["noise"]["bandDbfs"] is None, "digital silence reads as silent")

    one = os.path.join(tmp, "one.wav")
    run(["export", one, "--speed", "no-sweep", "--f1", "1000", "--right-off", "--seconds", "2",
         "--left-level", str(LEVEL), "--rate", str(RATE), "--format", "s24", "--describe"])
    tone, _ = read24(one)
    left = tone[:, 0]
    # The right channel: the left's tone 90 dB down and a tenth of a cycle late, over noise.
    t = np.arange(len(left)) / RATE
    right = 10 ** (-90 / 20) * 10 ** (-LEVEL / 20) * np.sin(2 * np.pi * 1000 * t - 0.2 * np.pi)
    right = right + rng.normal(0.0, 10 ** (-130 / 20), len(right))
    rec = os.path.join(tmp, "crosstalk.wav")
    write24(rec, np.stack([left, right], 1), RATE)
    r = analyse([rec, "--reference", one, "--channel", "2"])
    c = r["crosstalk"]
    expect(abs(c["db"] + 90) <= 0.1, f"crosstalk {c['db']:.3f} dB, made -90 dB")
    expect(abs(c["degrees"] + 36) <= 1.0, f"crosstalk phase {c['degrees']:.2f} degrees, made -36")


def refusals_group(tmp):
    p = lambda name: os.path.join(tmp, name)
    run(["export", p("sweep.wav"), "--signal", "sync-sweep", "--sweep-seconds", "2", "--lead-in",
         "0.1", "--left-level", "6", "--rate", str(RATE), "--format", "s24", "--describe"])
    run(["export", p("other.wav"), "--signal", "sync-sweep", "--f1", "100", "--f2", "1000",
         "--sweep-seconds", "2", "--left-level", "6", "--rate", str(RATE), "--format", "s24",
         "--describe"])
    run(["export", p("tone.wav"), "--speed", "no-sweep", "--f1", "1000", "--seconds", "3",
         "--left-level", "6", "--rate", str(RATE), "--format", "s24", "--describe"])
    run(["export", p("left.wav"), "--signal", "sync-sweep", "--sweep-seconds", "2", "--right-off",
         "--rate", str(RATE), "--format", "s24", "--describe"])
    run(["export", p("pink.wav"), "--signal", "periodic-pink", "--rate", str(RATE), "--format",
         "s24", "--left-level", "20", "--describe"])
    sox(p("sweep.wav"), p("rec.wav"), "gain", "-3", "pad", "0.01", "0.2")
    sox(p("rec.wav"), p("short.wav"), "trim", "0", "1")
    sox(p("rec.wav"), p("clipped.wav"), "gain", "12")
    sox(p("rec.wav"), p("silent.wav"), "vol", "0")
    sox(p("rec.wav"), p("rate.wav"), "rate", "44100")
    sox(p("sweep.wav"), p("plain.wav"))  # the samples without the description
    sox(p("tone.wav"), p("tone_rec.wav"), "gain", "-3")
    subprocess.run(["sox", "-q", "-n", "-r", str(RATE), "-b", "24", p("noise.wav"), "synth",
                    "3", "pinknoise", "vol", "0.1"], check=True)
    cases = [
        # (recording, reference, words in the message)
        ("noise.wav", "sweep.wav", "does not hold the reference's sweep"),
        ("tone_rec.wav", "sweep.wav", "does not hold the reference's sweep"),
        ("rec.wav", "other.wav", "misses the sweep's start"),
        ("short.wav", "sweep.wav", "too short"),
        ("clipped.wav", "sweep.wav", "clipped"),
        ("silent.wav", "sweep.wav", "silent"),
        ("rate.wav", "sweep.wav", "recorded at 44100 Hz"),
        ("rec.wav", "plain.wav", "not a described Tessimar file"),
        ("rec.wav", "pink.wav", "tessimar analyse reads the synchronized sweep"),
        ("rec.wav", None, "does not say what was played"),
        ("rec.wav", "missing.wav", "missing.wav"),
        ("rec.wav", "tone.wav", "does not hold the reference's tone"),
        ("silent.wav", "tone.wav", "silent"),
        ("noise.wav", "tone.wav", "does not hold the reference's tone"),
        ("rec.wav", "left.wav", "only a steady tone's crosstalk is read", "--channel", "2"),
        ("rec.wav", "sweep.wav", "plays nothing on channel 3", "--channel", "3"),
    ]
    sox(p("rec.wav"), p("rec4.wav"), "remix", "1", "1", "1", "1")
    cases[-1] = ("rec4.wav",) + cases[-1][1:]
    for recording, reference, words, *more in cases:
        args = ["analyse", p(recording)] + (["--reference", p(reference)] if reference else []) + more
        for extra in ([], ["--json"]):
            r = run(args + extra, check=False)
            lines = r.stderr.strip().splitlines()
            expect(r.returncode == 1 and r.stdout == "" and len(lines) == 1 and words in lines[0],
                   f"{recording} against {reference} {' '.join(extra)}: exit {r.returncode}, "
                   f"{r.stderr.strip()!r}")
    # A 16-bit sweep at full scale holds its peak code for several samples at 20 Hz: not clipped;
    # half a dB more is.
    run(["export", p("full.wav"), "--signal", "sync-sweep", "--range", "wide", "--sweep-seconds",
         "2", "--left-level", "0", "--describe"])
    r = run(["analyse", p("full.wav")], check=False)
    expect(r.returncode == 0, f"a full-scale 16-bit sweep is read: {r.stderr.strip()!r}")
    subprocess.run(["sox", "-q", p("full.wav"), p("over.wav"), "gain", "0.5"], check=True,
                   stderr=subprocess.DEVNULL)
    r = run(["analyse", p("over.wav"), "--reference", p("full.wav")], check=False)
    expect(r.returncode == 1 and "clipped" in r.stderr and r.stdout == "",
           f"0.5 dB over full scale is clipped: {r.stderr.strip()!r}")
    # The same recordings read well against the right reference.
    r = run(["analyse", p("rec.wav"), "--reference", p("sweep.wav")], check=False)
    expect(r.returncode == 0 and "delay:" in r.stdout, "the good recording is read")


if __name__ == "__main__":
    TESSIMAR = os.path.abspath(sys.argv[1])
    group = sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        {"sweep": sweep_group, "tone": tone_group, "quiet": quiet_group,
         "refusals": refusals_group}[group](tmp)
    if FAILS:
        sys.exit(f"{len(FAILS)} failed")
