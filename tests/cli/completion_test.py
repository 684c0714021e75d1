#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The bash, zsh and fish completions of `tessimar` as made by the build (from the program's own
help), each in its real shell: commands, a choice's words, and --device completing to the ids
that `tessimar devices` lists (asked of the program, here with a null ALSA default and no sound
server, whose one device is "alsa:default": an id with a colon, which bash splits words at),
--input completing to the inputs of `tessimar devices --inputs`,
never the placeholder words of the help ("ID", "NAME", "LO-HI"). zsh completes on a
pseudo-terminal, as a user's Tab does.

Usage: completion_test.py TESSIMAR DOCS_DIR (DOCS_DIR holds tessimar.bash, _tessimar and
tessimar.fish)
"""
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TESSIMAR = os.path.realpath(sys.argv[1])
DOCS = os.path.realpath(sys.argv[2])
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def bash_words(env, line):
    script = ('source "$0"; COMP_LINE=$1; COMP_POINT=${#1}; _tessimar; '
              'printf "%s\\n" "${COMPREPLY[@]}"')
    out = subprocess.run(["bash", "-c", script, os.path.join(DOCS, "tessimar.bash"), line],
                         env=env, capture_output=True, text=True, timeout=20).stdout
    return out.split()


def fish_words(env, line):
    script = 'source $argv[1]; complete -C $argv[2]'
    out = subprocess.run(["fish", "-c", script, os.path.join(DOCS, "tessimar.fish"), line],
                         env=env, capture_output=True, text=True, timeout=20).stdout
    return [row.split("\t")[0] for row in out.splitlines()]


def shown_words(shown, line):
    """The words the terminal shows after line: the typed line as echoed, what Tab inserted right
    after it, the listed matches, then the line drawn again, escape sequences taken out."""
    shown = re.sub(r"\x1b\[[0-9;?]*m", "", shown)  # colours: inside a word
    shown = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\r", " ", shown)  # cursor moves: between words
    shown = re.sub(r"[\x07\x08]", "", shown)
    stem = line.rstrip()
    at = shown.find(stem)
    if at < 0:
        return []
    words = shown[at:].split()
    typed = stem.split()
    first = len(typed) if line.endswith(" ") else len(typed) - 1
    return [w for i, w in enumerate(words) if i >= first and w not in typed]


def zsh_words(env, line, folder, wanted):
    """What Tab shows or inserts after line, in an interactive zsh: the inserted text's words
    and the listed matches, escape sequences taken out. It waits for every word of wanted to
    show (10 s at most), so a loaded machine that is slow to complete is not a failure, and then
    for a short quiet, so words that must not be offered have their chance to show too."""
    fpath = os.path.join(folder, "zsh")
    os.makedirs(fpath, exist_ok=True)
    shutil.copy(os.path.join(DOCS, "_tessimar"), os.path.join(fpath, "_tessimar"))
    pid, fd = pty.fork()
    if pid == 0:
        os.execvpe("zsh", ["zsh", "-f", "-i"], env)

    def read(until, quiet, words=()):
        """What the terminal shows until the bytes until have come, every one of words shows
        after line, and then nothing for quiet seconds (10 s at most)."""
        out = b""
        end = time.monotonic() + 10
        last = time.monotonic()
        while time.monotonic() < end:
            ready, _, _ = select.select([fd], [], [], 0.02)
            if ready:
                try:
                    out += os.read(fd, 65536)
                except OSError:
                    break
                last = time.monotonic()
            elif (until in out and time.monotonic() - last > quiet
                  and set(words) <= set(shown_words(out.decode(errors="replace"), line))):
                break
        return out

    try:
        os.write(fd, ("PS1='READY%% '; fpath=(" + fpath + " $fpath); autoload -U compinit; "
                      "compinit -u -D; zstyle ':completion:*' list-prompt ''\n").encode())
        read(b"READY% ", 0.1)
        os.write(fd, (line + "\t").encode())
        # The completion asks `tessimar devices` for --device: a pause longer than that takes.
        shown = read(line.encode(), 1.0 if "--device" in line else 0.3,
                     sorted(wanted)).decode(errors="replace")
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)
    return shown_words(shown, line)


def main():
    folder = tempfile.mkdtemp(prefix="tessimar-completion-")
    try:
        bin_dir = os.path.join(folder, "bin")
        os.makedirs(bin_dir)
        os.symlink(TESSIMAR, os.path.join(bin_dir, "tessimar"))
        conf = os.path.join(folder, "asound.conf")
        with open(conf, "w") as f:
            f.write("pcm.!default { type null }\n")
        env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"], ALSA_CONFIG_PATH=conf,
                   PULSE_SERVER="unix:" + folder + "/no-server", HOME=folder, TERM="xterm")
        listed = subprocess.run(["tessimar", "devices"], env=env, capture_output=True, text=True,
                                timeout=20)
        # The outputs; the inputs follow them, "input" in their last column.
        rows = [row.split("\t") for row in listed.stdout.splitlines()]
        ids = [row[0][2:] for row in rows if not row[-1].startswith("input")]
        if ids != ["alsa:default"]:
            fail(f"devices lists {ids!r} ({listed.stderr.strip()}), not the null default")
            return
        # line, words that must be offered, words that must not.
        cases = [
            ("tessimar exp", {"export"}, {"play"}),
            ("tessimar export --format ", {"s16", "s24", "f32"}, set()),
            ("tessimar play --waveform tri", {"triangle"}, set()),
            ("tessimar play --device ", set(ids), {"ID", "NAME", "ID|NAME"}),
            ("tessimar export x.wav --band ", set(), {"LO-HI", "NAME"}),
            # The inputs of `devices --inputs` (the null default records too); measure's help
            # has quotes in it ("the take's"), which zsh's descriptions must keep balanced.
            ("tessimar measure --input ", {"alsa:default"}, {"ID", "NAME", "ID|NAME"}),
            ("tessimar analyse x.wav --a-w", {"--a-weighting"}, set()),
        ]
        for shell, complete in [("bash", lambda l, w: bash_words(env, l)),
                                ("fish", lambda l, w: fish_words(env, l)),
                                ("zsh", lambda l, w: zsh_words(env, l, folder, w))]:
            for line, wanted, unwanted in cases:
                got = set(complete(line, wanted))
                if not wanted <= got or got & unwanted:
                    fail(f"{shell} [{line}]: offers {sorted(got)}, want {sorted(wanted)} "
                         f"and none of {sorted(unwanted)}")
        # After the colon of an id, bash replaces only what follows it.
        got = bash_words(env, "tessimar play --device alsa:d")
        if got != ["default"]:
            fail(f"bash [--device alsa:d]: {got}, want ['default'] (the part after the colon)")
        got = fish_words(env, "tessimar play --device alsa:d")
        if got != ["alsa:default"]:
            fail(f"fish [--device alsa:d]: {got}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


main()
print(f"completion: {len(failures)} failure(s)")
sys.exit(1 if failures else 0)
