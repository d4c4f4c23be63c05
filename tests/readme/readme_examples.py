#!/usr/bin/env python3
"""Runs every command example of a README, and of every Markdown file under
the folders given with --docs, and checks what it prints.

A fenced block with the info string `console` holds commands and their
output: each line that starts with "$ " is a command, run by bash from the
repository root with the build's bin folder first on PATH, and the lines
after it, up to the next "$ " line or the end of the block, are exactly what
it prints on stdout and stderr together (a CR that ends a line, as the
message stream's lines end, is not compared). A fenced `sh` block is a script
whose output is not compared; it runs under `set -eo pipefail`, so every
command in it must succeed. A block preceded by the line
`<!-- readme-test: skip: REASON -->` is not run at all. A block of any other
kind that shows a command (a line that starts with "$ ") fails unless it
carries that comment: every command a document shows is run, here or by
the test the comment names.

Every command runs with stdin from /dev/null and a time limit; one that
does not end in time is killed with its whole process group and named in
the failure. A block may leave no new file at the repository's top level.

When the build is not the tree's own build/ (the sanitizer build), "build/"
in a command means that build's folder, and its path in the output reads
back as "build/".

Each document's examples run from the repository root, whichever folder the
document is in, one document after another in the order: README, then the
Markdown files of each --docs folder (its subfolders too) sorted by path.
A document's blocks run in order, so a later block may use what an earlier
one made outside the repository.

usage: readme_examples.py README REPO_ROOT BUILD_DIR [--docs FOLDER]... [--timeout SECONDS]
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile

SKIP = re.compile(r"^<!-- readme-test: skip: (.+) -->$")
FENCE = re.compile(r"^(`{3,})\s*([A-Za-z0-9_+-]*)\s*$")


class Block:
    def __init__(self, kind, line, body, skip):
        self.kind = kind    # "console", "sh" or another info string
        self.line = line    # 1-based line of the opening fence
        self.body = body    # the lines between the fences
        self.skip = skip    # the skip reason, or None


def read_blocks(path):
    """The fenced blocks of a Markdown file, in order."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    blocks = []
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        fence, kind = m.group(1), m.group(2)
        start = i
        j = i + 1
        while j < len(lines) and lines[j].rstrip() != fence:
            j += 1
        if j == len(lines):
            raise ValueError(f"line {start + 1}: the block opened here is never closed")
        skip = None
        k = start - 1
        while k >= 0 and lines[k].strip() == "":
            k -= 1
        if k >= 0:
            s = SKIP.match(lines[k].strip())
            if s:
                skip = s.group(1)
        blocks.append(Block(kind, start + 1, lines[start + 1:j], skip))
        i = j + 1
    return blocks


def console_commands(block):
    """(line, command, expected output) for each "$ " line of a console block."""
    commands = []
    for offset, text in enumerate(block.body):
        if text.startswith("$ "):
            commands.append([block.line + 1 + offset, text[2:], []])
        elif commands:
            commands[-1][2].append(text)
        elif text.strip():
            raise ValueError(f"line {block.line + 1 + offset}: output before the first '$ ' command")
    return [(line, command, "".join(l + "\n" for l in expected)) for line, command, expected in commands]


class Runner:
    def __init__(self, root, build, timeout):
        self.root = os.path.realpath(root)
        self.build = os.path.realpath(build)
        self.timeout = timeout
        own = os.path.join(self.root, "build")
        self.rewrite = os.path.realpath(own) != self.build if os.path.exists(own) else True
        self.env = dict(os.environ)
        self.env["PATH"] = os.path.join(self.build, "bin") + os.pathsep + self.env.get("PATH", "")
        # The examples run the demo image of this build, whatever the caller's
        # environment points at.
        self.env.pop("THRICE_IMAGE", None)

    def command_text(self, text):
        if not self.rewrite:
            return text
        return re.sub(r"(?<![\w/.-])build/", self.build + "/", text)

    def output_text(self, text):
        if not self.rewrite:
            return text
        return text.replace(self.build + "/", "build/")

    def run(self, script, extra_env=None):
        """(status, output, timed out) for a bash script."""
        env = dict(self.env)
        if extra_env:
            env.update(extra_env)
        proc = subprocess.Popen(["bash", "-c", script], cwd=self.root, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            out, _ = proc.communicate(timeout=self.timeout)
            return proc.returncode, out.decode("utf-8", "backslashreplace"), False
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            out, _ = proc.communicate()
            return None, out.decode("utf-8", "backslashreplace"), True


def top_level(root):
    return set(os.listdir(root))


def documents(readme, folders):
    """The README, then every Markdown file under each folder, sorted by path."""
    found = [readme]
    for folder in folders:
        if not os.path.isdir(folder):
            continue
        more = []
        for parent, dirs, files in os.walk(folder):
            dirs.sort()
            more += [os.path.join(parent, f) for f in files if f.endswith(".md")]
        found += sorted(more)
    return found


def run_document(runner, path, timeout):
    """(examples run, failures) for one Markdown file."""
    name = os.path.relpath(path, runner.root)
    failures = []
    ran = 0
    try:
        blocks = read_blocks(path)
    except ValueError as e:
        return 0, [f"{name}: {e}"]
    for block in blocks:
        where = f"{name}:{block.line}"
        # A block of another kind that shows commands would show them unrun.
        if block.kind not in ("console", "sh") and not block.skip and any(l.startswith("$ ") for l in block.body):
            failures.append(f"{where}: a block that shows commands ('$ ' lines) is neither `console` nor `sh`, "
                            "and no skip comment names the test that runs it")
            continue
        if block.kind not in ("console", "sh") or block.skip:
            continue
        before = top_level(runner.root)
        if block.kind == "console":
            try:
                commands = console_commands(block)
            except ValueError as e:
                failures.append(f"{where}: {e}")
                continue
            if not commands:
                failures.append(f"{where}: a console block with no '$ ' command")
            for line, command, expected in commands:
                ran += 1
                status, out, timed_out = runner.run(runner.command_text(command))
                # The message stream ends its lines in CR LF, which a README
                # does not hold: a CR that ends a line is not compared.
                out = runner.output_text(out).replace("\r\n", "\n")
                if timed_out:
                    failures.append(f"{name}:{line}: `{command}` did not end within {timeout:g} s")
                elif out != expected:
                    failures.append(f"{name}:{line}: `{command}` (exit {status}) printed\n"
                                    + indent(out) + f"  where {name} shows\n" + indent(expected))
        else:
            ran += 1
            with tempfile.NamedTemporaryFile("r", prefix="readme-trace-", delete=True) as trace:
                script = ("exec {trace_fd}>" + quote(trace.name) + "\nBASH_XTRACEFD=$trace_fd\n"
                          "set -eo pipefail -x\n" + runner.command_text("\n".join(block.body)) + "\n")
                status, out, timed_out = runner.run(script)
                traced = [l for l in trace.read().split("\n") if l.startswith("+")]
            last = runner.output_text(traced[-1].lstrip("+ ")) if traced else "(nothing)"
            if timed_out:
                failures.append(f"{where}: the sh block did not end within {timeout:g} s; "
                                f"it was running `{last}`")
            elif status != 0:
                failures.append(f"{where}: the sh block failed (exit {status}) at `{last}`:\n"
                                + indent(runner.output_text(out)))
        left = sorted(top_level(runner.root) - before)
        if left:
            failures.append(f"{where}: the block left files in the repository: {', '.join(left)}")
            for entry in left:
                path = os.path.join(runner.root, entry)
                if os.path.isfile(path) or os.path.islink(path):
                    os.unlink(path)
    return ran, failures


def main():
    parser = argparse.ArgumentParser(description="Runs the command examples of a README and of the documents.")
    parser.add_argument("readme")
    parser.add_argument("root")
    parser.add_argument("build")
    parser.add_argument("--docs", action="append", default=[], metavar="FOLDER",
                        help="also run every Markdown file under FOLDER")
    parser.add_argument("--timeout", type=float, default=float(os.environ.get("THRICE_README_TIMEOUT", "120")))
    args = parser.parse_args()

    # An example that runs the test suite would run this runner again, and
    # so on without end: a nested run refuses at once.
    if os.environ.get("THRICE_README_RUNNER"):
        print("readme_examples: already inside a README example; a README example may not run the tests "
              "(mark its block with <!-- readme-test: skip: ... -->)", file=sys.stderr)
        return 1
    os.environ["THRICE_README_RUNNER"] = "1"
    runner = Runner(args.root, args.build, args.timeout)
    total_ran = 0
    total_failed = 0
    for path in documents(args.readme, args.docs):
        ran, failures = run_document(runner, path, args.timeout)
        for failure in failures:
            print(failure, file=sys.stderr)
        print(f"{os.path.relpath(path, runner.root)}: {ran} examples run, {len(failures)} failed", flush=True)
        total_ran += ran
        total_failed += len(failures)
    if args.docs:
        print(f"all documents: {total_ran} examples run, {total_failed} failed")
    return 1 if total_failed else 0


def indent(text):
    if not text:
        return "    (nothing)\n"
    return "".join("    | " + l + "\n" for l in text.rstrip("\n").split("\n"))


def quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


if __name__ == "__main__":
    sys.exit(main())
