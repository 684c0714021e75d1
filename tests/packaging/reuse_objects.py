#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Compiler launcher for a second build tree of the same sources: an object whose compile
command is the one the first tree ran for it (the tree's own folder aside) is copied from the
first tree instead of compiled again; any other object is compiled.

    reuse_objects.py FIRST_TREE NEW_TREE COMPILER ARGS...

FIRST_TREE must have been built and configured with CMAKE_EXPORT_COMPILE_COMMANDS (its
compile_commands.json names each object's command, without the dependency-file options). Used by absolute_libdir.sh, whose tree
differs from the first in the install folders only, so that only the files those reach (the
module loader) are compiled again.
"""
import json
import os
import shlex
import shutil
import sys


def option_value(args, option):
    for i, arg in enumerate(args[:-1]):
        if arg == option:
            return args[i + 1]
    return None


def without_depfile(args):
    """The command without its dependency-file options, which compile_commands.json leaves out."""
    kept = []
    skip = False
    for arg in args:
        if skip:
            skip = False
        elif arg in ("-MT", "-MF", "-MQ"):
            skip = True
        elif arg not in ("-MD", "-MMD"):
            kept.append(arg)
    return kept


def main():
    first, new, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    first = os.path.realpath(first)
    new = os.path.realpath(new)
    output = option_value(command, "-o")
    source = option_value(command, "-c")
    reusable = None
    if output is not None and source is not None:
        output_abs = os.path.realpath(os.path.join(os.getcwd(), output))
        if output_abs.startswith(new + os.sep):
            relative = os.path.relpath(output_abs, new)
            try:
                with open(os.path.join(first, "compile_commands.json"), encoding="utf-8") as f:
                    entries = json.load(f)
            except (OSError, ValueError):
                entries = []
            ours = [arg.replace(new, first) for arg in without_depfile(command)]
            for entry in entries:
                theirs = shlex.split(entry.get("command", ""))
                theirs_output = option_value(theirs, "-o")
                if theirs_output is None:
                    continue
                theirs_output = os.path.realpath(os.path.join(entry["directory"], theirs_output))
                if theirs_output == os.path.join(first, relative) and theirs == ours:
                    if os.path.isfile(theirs_output):
                        reusable = theirs_output
                    break
    if reusable is None:
        os.execvp(command[0], command)
    shutil.copyfile(reusable, output)
    depfile = option_value(command, "-MF")
    if depfile is not None:
        with open(depfile, "w", encoding="utf-8") as f:
            f.write(f"{output}: {source}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
