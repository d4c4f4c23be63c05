#!/usr/bin/env python3
"""Checks that the reference and the manual page cover the tool.

The reference (docs/reference.md) must hold, for every subcommand that
`thrice help` lists, a section `### thrice SUB` with the console block
`$ thrice help SUB` (whose output the readme_examples test compares with
the tool's), and name every option that the subcommand's help lists.
The manual page made from it, thrice(1), must render with groff without a
warning (the line-breaking ones of narrow table cells aside) and show every
subcommand's section and every one of its options; beside it each
subcommand's own page, thrice-SUB(1), must do the same for that
subcommand; and an install must put each in share/man/man1.

usage: reference_test.py SOURCE_DIR BUILD_DIR MAN_PAGE
"""

import os
import re
import subprocess
import sys
import tempfile


def tool_output(build, *args):
    proc = subprocess.run([os.path.join(build, "bin", "thrice"), *args], capture_output=True, text=True,
                          timeout=60)
    if proc.returncode != 0:
        raise SystemExit(f"thrice {' '.join(args)}: exit {proc.returncode}: {proc.stderr}")
    return proc.stdout


def subcommands(build):
    """The subcommands `thrice help` lists, in its order."""
    names = []
    listing = False
    for line in tool_output(build, "help").split("\n"):
        if line.startswith("Subcommands:"):
            listing = True
        elif listing and re.match(r"^  [a-z]", line):
            names.append(line.split()[0])
        elif listing and line and not line.startswith(" "):
            listing = False
    return names


def options(build, sub):
    """The long options `thrice help SUB` lists."""
    found = []
    for line in tool_output(build, "help", sub).split("\n"):
        m = re.match(r"^  (?:-\w,)?(--[a-z][a-z-]*)", line)
        if m and m.group(1) not in ("--help", "--version"):
            found.append(m.group(1))
    return found


def section(text, heading, level):
    """The text from `heading` to the next heading of its level or above."""
    start = text.find("\n" + heading + "\n")
    if start < 0:
        return None
    stop = re.compile(r"^#{1,%d} " % level, re.M)
    m = stop.search(text, start + len(heading) + 2)
    return text[start:m.start() if m else len(text)]


def rendered_sections(page):
    """The page rendered as plain text, cut at its subsection titles."""
    proc = subprocess.run(["groff", "-man", "-t", "-Tutf8", "-P-cbou", page], capture_output=True, timeout=60)
    text = proc.stdout.decode("utf-8", "replace")
    parts = {}
    current = None
    for line in text.split("\n"):
        # A subsection title is indented three spaces, a section's at the margin.
        if re.match(r"^   \S", line) or re.match(r"^\S", line):
            current = line.strip()
            parts.setdefault(current, "")
        elif current is not None:
            parts[current] += line + "\n"
    return proc.returncode, parts


def main():
    source, build, page = sys.argv[1:4]
    with open(os.path.join(source, "docs", "reference.md"), encoding="utf-8") as f:
        reference = f.read()
    problems = []
    subs = subcommands(build)
    if len(subs) < 2:
        problems.append(f"`thrice help` lists too few subcommands to be read right: {subs}")

    for sub in subs:
        part = section(reference, f"### thrice {sub}", 3)
        if part is None:
            problems.append(f"docs/reference.md: no section `### thrice {sub}`")
            continue
        if not re.search(r"^```console\n\$ thrice help " + re.escape(sub) + r"( |\n)", part, re.M):
            problems.append(f"docs/reference.md: the section of `thrice {sub}` does not show `$ thrice help {sub}`")
        for option in options(build, sub):
            if option not in part:
                problems.append(f"docs/reference.md: the section of `thrice {sub}` does not name {option}")

    pages = [page] + [os.path.join(os.path.dirname(page), f"thrice-{sub}.1") for sub in subs]
    for one in pages:
        if not os.path.isfile(one):
            problems.append(f"{one}: not made (the subcommand list of man/CMakeLists.txt is not the tool's)")
            continue
        warnings = subprocess.run(["groff", "-man", "-t", "-Tutf8", "-ww", "-Wbreak", "-z", one],
                                  capture_output=True, text=True, timeout=60)
        if warnings.returncode != 0 or warnings.stderr:
            problems.append(f"{one}: groff warns (exit {warnings.returncode}):\n{warnings.stderr}")
    status, parts = rendered_sections(page)
    if status != 0:
        problems.append(f"{page}: groff could not render it (exit {status})")
    for required in ("NAME", "SYNOPSIS", "DESCRIPTION", "THE COMMAND LINE", "FORMATS", "THE BOARD"):
        if required not in parts:
            problems.append(f"{page}: no section {required}")
    for sub in subs:
        shown = parts.get(f"thrice {sub}")
        if shown is None:
            problems.append(f"{page}: no subsection `thrice {sub}`")
            continue
        for option in options(build, sub):
            if option not in shown:
                problems.append(f"{page}: the subsection `thrice {sub}` does not show {option}")
        own = os.path.join(os.path.dirname(page), f"thrice-{sub}.1")
        if os.path.isfile(own):
            status, own_parts = rendered_sections(own)
            text = "".join(own_parts.values())
            name_line = re.sub(r"\s+", " ", own_parts.get("NAME", ""))
            if status != 0 or f"thrice-{sub} - " not in name_line:
                problems.append(f"{own}: no NAME line `thrice-{sub} - ...`")
            for option in options(build, sub):
                if option not in text:
                    problems.append(f"{own}: does not show {option}")

    # What an install puts in place is the page the build made.
    with tempfile.TemporaryDirectory() as prefix:
        install = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True,
                                 timeout=300)
        if install.returncode != 0:
            problems.append(f"cmake --install failed (exit {install.returncode}):\n{install.stderr}")
        for one in pages if install.returncode == 0 else []:
            name = os.path.basename(one)
            installed = os.path.join(prefix, "share", "man", "man1", name)
            if not os.path.isfile(installed):
                problems.append(f"cmake --install put no share/man/man1/{name}")
            elif os.path.isfile(one):
                with open(installed, "rb") as a, open(one, "rb") as b:
                    if a.read() != b.read():
                        problems.append(f"the installed share/man/man1/{name} is not the page the build made")

    for p in problems:
        print(p, file=sys.stderr)
    print(f"{len(subs)} subcommands, {sum(len(options(build, s)) for s in subs)} options: "
          f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
