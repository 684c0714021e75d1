# SPDX-License-Identifier: GPL-3.0-or-later
"""`tessimar analyse` against figures computed here, apart from the program.

Tessimar's own exports go through a device under test made outside the program: sox's filters
and gain (their response read from sox's own impulse response with numpy's FFT), a polynomial
and noise applied with numpy (the harmonics' levels from numpy's FFT of the polynomial over one
cycle, THD+N from numpy's least-squares sine fit), a delay by padding. The readings must agree:
response within 0.05 dB over 20 Hz .. 20 kHz, harmonics within 0.5 dB down to -100 dBc in 24-bit,
THD+N within 0.3 dB, the delay within a frame. The refusals: each bad input gives exit status 1,
one line naming the problem, and no figure.

Usage: analyse_test.py TESSIMAR GROUP   (GROUP: sweep, tone, quiet, twotone, multitone,
                                         refusals, report)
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


# The device's filters and gain: a highpass, a peak of 3 dB at 1 kHz and 6 dB down.
EFFECTS = ["highpass", "100", "equalizer", "1000", "1q", "3", "gain", "-6"]


def sox_response(tmp, effects, freqs):
    """The complex response of sox's effects at freqs (Hz), from sox's own impulse response."""
    impulse = os.path.join(tmp, "impulse.wav")
    response = os.path.join(tmp, "impulse_out.wav")
    x = np.zeros((RATE * 2, 1))
    x[0, 0] = 0.25
    write_float(impulse, x, RATE)
    sox(impulse, "-e", "floating-point", "-b", "32", response, *effects)
    h = read_float(response)[:, 0] / 0.25
    n = np.arange(len(h))
    return np.array([np.sum(h * np.exp(-2j * np.pi * fk * n / RATE)) for fk in freqs])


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
    rec = os.path.join(tmp, "rec.wav")
    delay_seconds = 0.0123
    sox(sweep, "-b", "24", rec, *EFFECTS, "pad", delay_seconds, "0.3")
    r = analyse([rec, "--reference", sweep])
    delay = round(delay_seconds * RATE)
    expect(abs(r["delay"]["frames"] - delay) <= 1, f"delay {r['delay']['frames']} frames, padded {delay}")
    by_inverse = analyse([rec, "--reference", os.path.join(tmp, "inverse.wav")])
    expect(by_inverse["response"] == r["response"],
           "the inverse filter's description reads the same as the sweep's")
    pts = np.array(r["response"])
    band = (pts[:, 0] >= 20) & (pts[:, 0] <= 20000)
    f = pts[band, 0]
    want = sox_response(tmp, EFFECTS, f)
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
        psd = np.abs(np.fft.rfft(e)) ** 2
        fr = np.fft.rfftfreq(len(e), 1 / rate)
        if weighting:
            f2 = fr ** 2
            a = (12194.217 ** 2 * f2 ** 2) / ((f2 + 20.598997 ** 2) * np.sqrt(
                (f2 + 107.65265 ** 2) * (f2 + 737.86223 ** 2)) * (f2 + 12194.217 ** 2))
            psd = psd * (a / np.interp(1000.0, fr, a)) ** 2
        inband = (fr >= 20) & (fr <= 20000)
        p = 2 * np.sum(psd[inband]) / len(e) ** 2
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
    psd = np.abs(np.fft.rfft(e)) ** 2
    fr = np.fft.rfftfreq(len(e), 1 / RATE)
    if weighting:
        psd = psd * a_weighting(fr) ** 2
    inband = (fr >= 20) & (fr <= 20000)
    return 10 * np.log10(2 * 2 * np.sum(psd[inband]) / len(e) ** 2)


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
    # With a calibration (+4 dBu at full scale: 1.228 V), the same noise in volts, dBu and dBV.
    e = x[trim:len(x) - trim, 0]
    for text, volts in (("+4dBu", 0.775 * 10 ** (4 / 20)), ("250mV", 0.25)):
        r = analyse([rec, "--reference", silence, "--calibration", text])
        for key, weighting in (("band", False), ("weighted", True)):
            v = volts * 10 ** (band_dbfs(e, weighting) / 20)
            n = r["noise"]
            expect(abs(n[key + "Volts"] / v - 1) <= 0.006 and
                   abs(n[key + "Dbu"] - 20 * np.log10(v / 0.775)) <= 0.05 and
                   abs(n[key + "Dbv"] - 20 * np.log10(v)) <= 0.05,
                   f"--calibration {text}: {key} noise {n[key + 'Volts']:.4g} V, "
                   f"{n[key + 'Dbu']:.3f} dBu, {n[key + 'Dbv']:.3f} dBV; numpy {v:.4g} V")
    p = run(["analyse", rec, "--reference", silence, "--calibration", "loud"], check=False)
    expect(p.returncode == 2 and "--calibration" in p.stderr and p.stdout == "",
           f"--calibration loud is refused as bad usage: exit {p.returncode}")
    r = analyse([silence, "--calibration", "1V"])
    expect(r["noise"]["bandDbfs"] is None and r["noise"]["bandVolts"] is None,
           "digital silence reads as silent")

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


def pair_amplitudes(coeffs, low, high, fl, fh):
    """Amplitude at each whole Hz of the polynomial applied to an ideal pair over one second."""
    t = np.arange(RATE) / RATE
    x = low * np.sin(2 * np.pi * fl * t) + high * np.sin(2 * np.pi * fh * t)
    return 2 * np.abs(np.fft.rfft(np.polynomial.polynomial.polyval(x, coeffs))) / RATE


def twotone_group(tmp):
    """The two-tone pairs through sox's gain and a polynomial: each product and the IMD of the
    pair's standard against numpy's spectrum of the same polynomial on an ideal pair."""
    rng = np.random.default_rng(5)
    g = 10 ** (-3 / 20)  # sox's gain -3
    peak = 10 ** (-LEVEL / 20)
    # (signal, low Hz, high Hz, amplitude ratio)
    for signal, fl, fh, ratio in (("smpte", 60, 7000, 4), ("din", 250, 8000, 4),
                                  ("ccif", 19000, 20000, 1)):
        ref = os.path.join(tmp, signal + ".wav")
        run(["export", ref, "--signal", signal, "--seconds", "3", "--left-level", str(LEVEL),
             "--rate", str(RATE), "--format", "s24", "--describe"])
        clean = analyse([ref])
        expect(clean["imdDb"] < -130, f"{signal} export itself: IMD {clean['imdDb']:.1f} dB")
        low, high = g * peak * ratio / (ratio + 1), g * peak / (ratio + 1)
        if signal == "ccif":
            # f2 - f1 at -80 dB and 2 f1 - f2, 2 f2 - f1 at -90 dB each, over A1 + A2.
            c2, c3 = 2e-4 / low, 10 ** (-90 / 20) * 8 / (3 * low ** 2)
        else:
            # fh +- fl at -80 dBc, fh +- 2 fl at -100 dBc.
            c2, c3 = 1e-4 / low, 1e-5 * 4 / (3 * low ** 2)
        coeffs = [0.0, 1.0, c2, c3]
        gained = os.path.join(tmp, signal + "_gain.wav")
        sox(ref, "-b", "24", gained, "gain", "-3")
        x, _ = read24(gained)
        y = np.polynomial.polynomial.polyval(x[:, 0], coeffs)
        y = y + rng.normal(0.0, 10 ** (-110 / 20), len(y))
        y = np.concatenate([np.zeros(1234), y, np.zeros(RATE // 5)])
        rec = os.path.join(tmp, signal + "_rec.wav")
        write24(rec, y[:, None], RATE)
        r = analyse([rec, "--reference", ref])
        a = pair_amplitudes(coeffs, low, high, fl, fh)
        expect(abs(r["lowDbfs"] - 20 * np.log10(a[fl])) <= 0.01 and
               abs(r["highDbfs"] - 20 * np.log10(a[fh])) <= 0.01,
               f"{signal} tones {r['lowDbfs']:.4f} and {r['highDbfs']:.4f} dBFS, numpy "
               f"{20 * np.log10(a[fl]):.4f} and {20 * np.log10(a[fh]):.4f}")
        if signal == "ccif":
            reference = a[fl] + a[fh]
            want = {"f2-f1": fh - fl, "2f1-f2": 2 * fl - fh, "2f2-f1": 2 * fh - fl}
            d2 = a[fh - fl] / reference
            d3 = (a[2 * fl - fh] + a[2 * fh - fl]) / reference
            imd = np.sqrt(sum(a[hz] ** 2 for hz in want.values())) / reference
            expect(abs(r["d2Db"] - 20 * np.log10(d2)) <= 0.1 and
                   abs(r["d3Db"] - 20 * np.log10(d3)) <= 0.1,
                   f"ccif d2 {r['d2Db']:.3f} dB, d3 {r['d3Db']:.3f} dB; numpy "
                   f"{20 * np.log10(d2):.3f}, {20 * np.log10(d3):.3f}")
        else:
            reference = a[fh]
            want = {}
            for n in range(1, 5):
                want[f"fh-{n if n > 1 else ''}fl"] = fh - n * fl
                want[f"fh+{n if n > 1 else ''}fl"] = fh + n * fl
            imd = np.sqrt(sum(a[hz] ** 2 for hz in want.values())) / reference
        expect(abs(r["imdDb"] - 20 * np.log10(imd)) <= 0.1 and
               abs(r["imdPercent"] / (100 * imd) - 1) <= 0.012,
               f"{signal} IMD {r['imdDb']:.3f} dB ({r['imdPercent']:.5f} %), numpy "
               f"{20 * np.log10(imd):.3f} dB ({100 * imd:.5f} %)")
        got = {q["name"]: q for q in r["products"]}
        for name, hz in want.items():
            w = 20 * np.log10(a[hz] / reference)
            if w < -101:  # what the polynomial leaves near the noise (fh +- 3 fl, 4 fl)
                continue
            expect(name in got and got[name]["hz"] == hz and abs(got[name]["db"] - w) <= 0.5,
                   f"{signal} {name} at {hz} Hz {got.get(name, {}).get('db')} dB, numpy {w:.3f}")


def multitone_group(tmp):
    """The measurement multitone through sox's filters (each tone's response against sox's own
    impulse response) and through a polynomial with noise (the power between the tones against
    numpy's spectrum of the same recording over the same blocks)."""
    frames = 65536  # the block at 48 kHz
    mt = os.path.join(tmp, "mt.wav")
    run(["export", mt, "--signal", "measurement-multitone", "--seconds", "3", "--left-level",
         str(LEVEL), "--rate", str(RATE), "--format", "s24", "--describe"])
    x, _ = read24(mt)
    block = np.abs(np.fft.rfft(x[:frames, 0])) * 2 / frames
    bins = np.nonzero(block > 1e-3 * block.max())[0]
    played = block[bins]
    hz = bins * RATE / frames
    expect(len(bins) == 31, f"numpy finds {len(bins)} tones in the export's block")

    # The export itself, as each level rule and channel mode shares the peak among the tones:
    # the amplitudes the program takes as played against numpy's FFT of the file's block (the
    # variants in short blocks of few tones, whose design costs less).
    for more, channel in (([], 1), (["--level-sets", "tone"], 1), (["--level-sets", "rms"], 1),
                          (["--channels", "90"], 2)):
        path, n = mt, frames
        if more:
            path, n = os.path.join(tmp, "mt_variant.wav"), 16384
            run(["export", path, "--signal", "measurement-multitone", "--spacing", "octave",
                 "--length", str(n), "--seconds", "1", "--left-level", "30", "--right-level",
                 "30", "--rate", str(RATE), "--format", "s24", "--describe"] + more)
        xv, _ = read24(path)
        amplitudes = np.abs(np.fft.rfft(xv[:n, channel - 1])) * 2 / n
        want = 20 * np.log10(amplitudes[amplitudes > 1e-3 * amplitudes.max()])
        clean = analyse([path, "--channel", str(channel)])
        got = np.array([t["playedDbfs"] for t in clean["tones"]])
        db = np.array([t["db"] for t in clean["tones"]])
        expect(len(got) == len(want) and np.max(np.abs(got - want)) <= 0.001 and
               np.max(np.abs(db)) <= 0.001 and
               clean["betweenDb"] < -100,  # 24-bit rounding, the tones 30 .. 45 dB down
               f"the export {' '.join(more + ['itself'])}, channel {channel}: {len(got)} tones, "
               f"played levels within {np.max(np.abs(got - want)):.5f} dB of numpy's, response "
               f"within {np.max(np.abs(db)):.5f} dB, between the tones {clean['betweenDb']:.1f} dB")

    rec = os.path.join(tmp, "mt_filtered.wav")
    sox(mt, "-b", "24", rec, *EFFECTS, "pad", "0.0123", "0.2")
    r = analyse([rec, "--reference", mt])
    got_hz = np.array([t["hz"] for t in r["tones"]])
    want = 20 * np.log10(np.abs(sox_response(tmp, EFFECTS, hz)))
    err = np.array([t["db"] for t in r["tones"]]) - want
    expect(np.max(np.abs(got_hz - hz)) < 1e-3 and np.max(np.abs(err)) <= 0.05,
           f"filtered response at {len(hz)} tones within 0.05 dB (worst {np.max(np.abs(err)):.4f}"
           f" dB, from {want.min():.2f} to {want.max():.2f} dB)")

    # 2nd- and 3rd-order products of every pair of tones, over noise at -100 dBFS RMS.
    rng = np.random.default_rng(3)
    y = np.polynomial.polynomial.polyval(x[:, 0], [0.0, 1.0, 0.003, 0.01])
    y = y + rng.normal(0.0, 10 ** (-100 / 20), len(y))
    y = np.concatenate([np.zeros(1000), y, np.zeros(RATE // 5)])
    rec = os.path.join(tmp, "mt_dist.wav")
    write24(rec, y[:, None], RATE)
    r = analyse([rec, "--reference", mt])
    yr, _ = read24(rec)
    k = r["blocks"]
    seg = yr[r["firstFrame"]: r["firstFrame"] + k * frames, 0]
    expect(k == 2 and r["blockFrames"] == frames, f"{k} blocks of {r['blockFrames']} read")
    psd = np.abs(np.fft.rfft(seg) * 2 / len(seg)) ** 2 / 2
    f = np.fft.rfftfreq(len(seg), 1 / RATE)
    tone = np.zeros(len(psd), bool)
    tone[bins * k] = True
    tones = psd[tone].sum()
    rest = ~tone & (np.arange(len(psd)) > 0)
    between = 10 * np.log10(psd[rest & (f >= 20) & (f <= 20000)].sum() / tones)
    expect(abs(r["betweenDb"] - between) <= 0.05,
           f"between the tones {r['betweenDb']:.3f} dB, numpy {between:.3f} dB")
    edges = np.sqrt(hz[:-1] * hz[1:])
    lo = np.concatenate([[hz[0] * np.sqrt(hz[0] / hz[1])], edges])
    hi = np.minimum(np.concatenate([edges, [hz[-1] * np.sqrt(hz[-1] / hz[-2])]]), RATE / 2)
    band = np.array([10 * np.log10(psd[rest & (f >= a) & (f < b)].sum() / tones)
                     for a, b in zip(lo, hi)])
    got = np.array([t["betweenDb"] for t in r["tones"]])
    expect(np.max(np.abs(got - band)) <= 0.05,
           f"between the tones in each band within 0.05 dB (worst {np.max(np.abs(got - band)):.4f}"
           f" dB, from {band.min():.1f} to {band.max():.1f} dB)")
    response = 20 * np.log10(np.sqrt(2 * psd[tone]) / played)
    err = np.array([t["db"] for t in r["tones"]]) - response
    expect(np.max(np.abs(err)) <= 0.01,
           f"distorted response within 0.01 dB of numpy's (worst {np.max(np.abs(err)):.5f} dB)")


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
    run(["export", p("smpte.wav"), "--signal", "smpte", "--seconds", "3", "--left-level", "6",
         "--rate", str(RATE), "--format", "s24", "--describe"])
    # Short blocks of few tones (the design's cost grows with the block), and another block
    # length: its tones on other bins than the reference's.
    for name, length in (("mt.wav", "16384"), ("mt32k.wav", "32768")):
        run(["export", p(name), "--signal", "measurement-multitone", "--spacing", "octave",
             "--length", length, "--seconds", "1", "--rate", str(RATE), "--format", "s24",
             "--describe"])
    sox(p("smpte.wav"), p("smpte_short.wav"), "trim", "0", "0.9")
    sox(p("mt.wav"), p("mt_short.wav"), "trim", "0", "0.36")  # 16384 frames are 0.341 s
    cases += [
        ("tone_rec.wav", "smpte.wav", "does not hold the reference's pair of 60 Hz and 7000 Hz"),
        ("noise.wav", "smpte.wav", "does not hold the reference's pair"),
        ("smpte_short.wav", "smpte.wav", "too short"),
        ("smpte.wav", "mt.wav", "does not hold the reference's multitone"),
        ("mt32k.wav", "mt.wav", "does not hold the reference's multitone"),
        ("mt_short.wav", "mt.wav", "too short"),
        ("rate.wav", "mt.wav", "recorded at 44100 Hz"),
    ]
    sox(p("rec.wav"), p("rec4.wav"), "remix", "1", "1", "1", "1")
    cases = [("rec4.wav",) + c[1:] if len(c) == 5 and c[4] == "3" else c for c in cases]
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


# The picture of a reading (-o): the plot frames' colour and what inside a frame is not data (the
# panel's white and its grid).
FRAME = (150, 150, 150)
EMPTY = ((255, 255, 255), (228, 228, 228))


def picture_panels(path):
    """Each plot frame of a picture (left, top, right, bottom) and how many pixels inside it are
    drawn (neither the panel's white nor its grid)."""
    from PIL import Image  # python3-pil, which python3-matplotlib brings
    a = np.asarray(Image.open(path).convert("RGB")).astype(np.int32)
    frame = np.all(a == FRAME, axis=2)
    empty = np.zeros(frame.shape, bool)
    for colour in EMPTY:
        empty |= np.all(a == colour, axis=2)
    panels = []
    for y in range(frame.shape[0]):
        edges = np.diff(np.concatenate([[0], frame[y].astype(np.int8), [0]]))
        for left, end in zip(np.where(edges == 1)[0], np.where(edges == -1)[0]):
            if end - left < 100:
                continue
            side = frame[y:, left]
            height = len(side) if side.all() else int(np.argmin(side))
            bottom, right = y + height - 1, end - 1
            if height >= 50 and frame[bottom, left:end].all() and frame[y:bottom + 1, right].all():
                inside = ~empty[y + 1:bottom, left + 1:right]
                panels.append(((left, y, right, bottom), int(inside.sum())))
    return panels


def picture_figures(path):
    from PIL import Image
    with Image.open(path) as im:
        return im.size, im.text.get("Figures", "")


def summary_lines(text):
    """The summary's lines with their blanks collapsed; a continued line (indented) under the
    label of the line it continues."""
    lines, label = set(), ""
    for line in text.splitlines():
        words = " ".join(line.split())
        if line.startswith(" ") and label:
            words = label + " " + words
        elif ":" in words:
            label = words[:words.index(":") + 1]
        lines.add(words)
    return lines


def report_group(tmp):
    """-o FILE.png: each signal's picture written, of the size asked, its plots drawn, the figures
    on it those of the summary; --json still printed; a picture that cannot be written is an
    error and leaves no file."""
    p = lambda name: os.path.join(tmp, name)  # noqa: E731
    rng = np.random.default_rng(3)
    common = ["--left-level", str(LEVEL), "--rate", str(RATE), "--format", "s24", "--describe"]
    run(["export", p("sweep.wav"), "--signal", "sync-sweep", "--range", "wide", "--sweep-seconds",
         "2", "--lead-in", "0.2"] + common)
    sox(p("sweep.wav"), "-b", "24", p("sweep_rec.wav"), "highpass", "100", "pad", "0.0123", "0.3")
    run(["export", p("tone.wav"), "--speed", "no-sweep", "--f1", "1000", "--seconds", "1"] + common)
    x, _ = read24(p("tone.wav"))
    y = np.polynomial.polynomial.polyval(x[:, 0], coefficients(10 ** (-LEVEL / 20))) * 0.5
    write24(p("tone_rec.wav"), (y + rng.normal(0.0, 1e-5, len(y)))[:, None], RATE)
    for pair in ("smpte", "ccif"):
        run(["export", p(pair + ".wav"), "--signal", pair, "--seconds", "2"] + common)
        x, _ = read24(p(pair + ".wav"))
        y = np.polynomial.polynomial.polyval(x[:, 0], [0.0, 0.7, 0.02, 0.05])
        write24(p(pair + "_rec.wav"), (y + rng.normal(0.0, 1e-5, len(y)))[:, None], RATE)
    run(["export", p("mt.wav"), "--signal", "measurement-multitone", "--seconds", "3"] + common)
    sox(p("mt.wav"), "-b", "24", p("mt_rec.wav"), *EFFECTS, "pad", "0.0123", "0.2")
    run(["export", p("one.wav"), "--speed", "no-sweep", "--f1", "1000", "--right-off",
         "--seconds", "1"] + common)
    x, _ = read24(p("one.wav"))
    t = np.arange(len(x)) / RATE
    right = 10 ** (-96 / 20) * np.sin(2 * np.pi * 1000 * t - 0.6) + rng.normal(0, 1e-5, len(x))
    write24(p("one_rec.wav"), np.stack([x[:, 0], right], 1), RATE)
    run(["export", p("silence.wav"), "--speed", "no-sweep", "--left-off", "--right-off",
         "--seconds", "1"] + common)
    write24(p("noise_rec.wav"), rng.normal(0.0, 10 ** (-100 / 20), (RATE, 2)), RATE)

    # (recording, its reference, the signal in --json, the options, the size asked, the plots)
    cases = [("sweep_rec.wav", "sweep.wav", "sync-sweep", [], None, 4),
             ("tone_rec.wav", "tone.wav", "tone", ["--a-weighting"], "900x600", 1),
             ("smpte_rec.wav", "smpte.wav", "smpte", [], "1000x700", 2),
             ("ccif_rec.wav", "ccif.wav", "ccif", [], "640x480", 1),
             ("mt_rec.wav", "mt.wav", "measurement-multitone", [], "800x800", 2),
             ("one_rec.wav", "one.wav", "crosstalk", ["--channel", "2", "--calibration", "+4dBu"],
              "700x500", 1),
             ("noise_rec.wav", "silence.wav", "noise", [], "640x400", 1)]
    for recording, reference, signal, options, size, plots in cases:
        what = f"{signal} picture"
        plain_args = ["analyse", p(recording), "--reference", p(reference)] + options
        args = plain_args + (["--size", size] if size else [])
        text = run(args + ["-o", p(signal + ".png")])
        width, height = map(int, (size or "1200x800").split("x"))
        described = subprocess.run(["file", "-b", p(signal + ".png")], capture_output=True,
                                   text=True).stdout
        expect(f"PNG image data, {width} x {height}," in described, f"{what}: {described.strip()}")
        (w, h), figures = picture_figures(p(signal + ".png"))
        expect((w, h) == (width, height), f"{what}: {w}x{h}, asked {width}x{height}")
        panels = picture_panels(p(signal + ".png"))
        drawn = [n / ((r - l - 1) * (b - t - 1)) for (l, t, r, b), n in panels]
        expect(len(panels) == plots and min(drawn, default=0) > 0.003,
               f"{what}: {len(panels)} plots of {plots}, drawn in {[f'{d:.4f}' for d in drawn]}")
        summary = summary_lines(text.stdout)
        figures = figures.splitlines()
        missing = [f for f in figures if " ".join(f.split()) not in summary]
        expect(len(figures) >= 1 and not missing, f"{what}: figures {figures}, not in the "
               f"summary: {missing}")
        # --json with -o: the JSON as without it, and the same picture.
        j = run(args + ["--json", "-o", p(signal + "_json.png")])
        plain = run(plain_args + ["--json"])
        expect(json.loads(j.stdout)["signal"] == signal and j.stdout == plain.stdout and
               open(p(signal + ".png"), "rb").read() == open(p(signal + "_json.png"), "rb").read(),
               f"{what}: --json -o prints the JSON of --json and draws the same picture")
    # The figures are those read: the sweep's delay of 12.3 ms is written on its picture.
    _, figures = picture_figures(p("sync-sweep.png"))
    expect("delay: 590 frames" in figures or "delay: 591 frames" in figures,
           f"the sweep's delay on its picture: {figures!r}")

    # -o -: the picture on standard output, the summary on standard error.
    args = ["analyse", p("tone_rec.wav"), "--reference", p("tone.wav")]
    r = subprocess.run([TESSIMAR] + args + ["--a-weighting", "-o", "-", "--size", "900x600"],
                       capture_output=True)
    expect(r.returncode == 0 and r.stdout == open(p("tone.png"), "rb").read() and
           b"THD+N:" in r.stderr, "-o - writes the picture to standard output, the summary to "
           "standard error")

    # Only -o loads Qt (the plot module); the reading alone does not.
    def qt_loaded(extra):
        env = dict(os.environ, LD_DEBUG="libs")
        r = subprocess.run([TESSIMAR] + args + extra, capture_output=True, text=True, env=env)
        return "libQt6Gui" in r.stderr
    expect(not qt_loaded([]) and qt_loaded(["-o", p("qt.png")]), "Qt is loaded for -o alone")

    # A picture that cannot be written: the error in words, status 1, no summary, no file.
    os.mkdir(p("folder"))
    with open(p("old.png"), "wb") as f:
        f.write(b"the picture before")

    def limited():
        import resource
        import signal
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000))

    before = sorted(os.listdir(tmp))
    for target, words, limit in ((p("none/x.png"), "No such file or directory", None),
                                 (p("folder"), "cannot write", None),
                                 (p("old.png"), "File too large", limited),
                                 (p("new.png"), "File too large", limited)):
        r = subprocess.run([TESSIMAR] + args + ["-o", target], capture_output=True, text=True,
                           preexec_fn=limit)
        lines = r.stderr.strip().splitlines()
        expect(r.returncode == 1 and r.stdout == "" and lines and words in lines[-1] and
               "cannot write" in lines[-1] and sorted(os.listdir(tmp)) == before and
               open(p("old.png"), "rb").read() == b"the picture before" and
               os.listdir(p("folder")) == [],
               f"-o {os.path.relpath(target, tmp)}: exit {r.returncode}, {r.stderr.strip()!r}")
    # The recording itself is never the picture; a size out of range is bad usage; a refused
    # recording writes no picture.
    r = run(args + ["-o", p("tone_rec.wav")], check=False)
    expect(r.returncode == 2 and "tone_rec.wav" in r.stderr and r.stdout == "",
           f"-o the recording: exit {r.returncode}, {r.stderr.strip()!r}")
    r = run(args + ["-o", p("small.png"), "--size", "200x200"], check=False)
    expect(r.returncode == 2 and "--size" in r.stderr and not os.path.exists(p("small.png")),
           f"--size 200x200: exit {r.returncode}, {r.stderr.strip()!r}")
    r = run(args + ["--size", "800x600"], check=False)
    expect(r.returncode == 2 and "--size" in r.stderr and r.stdout == "",
           f"--size without -o: exit {r.returncode}, {r.stderr.strip()!r}")
    r = run(["analyse", p("noise_rec.wav"), "--reference", p("tone.wav"), "-o", p("no.png")],
            check=False)
    expect(r.returncode == 1 and not os.path.exists(p("no.png")),
           f"a refused recording draws nothing: exit {r.returncode}, {r.stderr.strip()!r}")


if __name__ == "__main__":
    TESSIMAR = os.path.abspath(sys.argv[1])
    group = sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        {"sweep": sweep_group, "tone": tone_group, "quiet": quiet_group,
         "twotone": twotone_group, "multitone": multitone_group,
         "refusals": refusals_group, "report": report_group}[group](tmp)
    if FAILS:
        sys.exit(f"{len(FAILS)} failed")
