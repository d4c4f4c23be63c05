#!/usr/bin/env python3
"""Checks the README runner on small fixture READMEs: a true example
passes; a stale output, a command that never ends, a failing sh block and a
left-behind file each fail, naming the command; a skipped block never runs;
the Markdown files under a --docs folder run too, each named in its
failures and its count, from the repository root, in path order.

usage: readme_runner_test.py RUNNER
"""

import os
import subprocess
import sys
import tempfile

FENCE = "```"

CASES = [
    # (name, README body, expected exit, texts the report must contain, texts it must not)
    ("true example passes",
     f"{FENCE}console\n$ echo one; echo two >&2\none\ntwo\n$ printf 'a\\nb\\n'\na\nb\n{FENCE}\n"
     f"{FENCE}sh\ntrue\necho quiet\n{FENCE}\n",
     0, ["3 examples run, 0 failed"], []),
    ("stale output fails naming the command",
     f"intro\n\n{FENCE}console\n$ echo 943\n965\n{FENCE}\n",
     1, ["README.md:4: `echo 943`", "| 943", "| 965"], []),
    ("a CR that ends a line is not compared, any other is",
     f"{FENCE}console\n$ printf 'a\\r\\nb\\n'\na\nb\n$ printf 'a\\rb\\n'\nab\n{FENCE}\n",
     1, ["2 examples run, 1 failed", "`printf 'a\\rb\\n'`"], ["`printf 'a\\r\\nb\\n'`"]),
    ("a missing trailing line is a difference",
     f"{FENCE}console\n$ printf 'x\\ny\\n'\nx\n{FENCE}\n",
     1, ["`printf 'x\\ny\\n'`"], []),
    ("a command that never ends is killed and named",
     f"{FENCE}console\n$ sleep 30 | cat\n{FENCE}\n",
     1, ["`sleep 30 | cat` did not end within 1 s"], []),
    ("an sh block that never ends names the running command",
     f"{FENCE}sh\ntrue\nsleep 30\n{FENCE}\n",
     1, ["it was running `sleep 30`"], []),
    ("a failing command in an sh block fails it",
     f"{FENCE}sh\ntrue | false\necho after\n{FENCE}\n",
     1, ["the sh block failed (exit 1)"], ["| after"]),
    ("a file left in the repository fails",
     f"{FENCE}sh\ntouch left-behind.txt\n{FENCE}\n",
     1, ["left files in the repository: left-behind.txt"], []),
    ("a skipped block and other info strings never run",
     f"<!-- readme-test: skip: run by CI -->\n{FENCE}sh\nfalse\n{FENCE}\n"
     f"{FENCE}\nfalse\n{FENCE}\n{FENCE}cpp\nint main();\n{FENCE}\n{FENCE}console\n$ true\n{FENCE}\n",
     0, ["1 examples run, 0 failed"], []),
    ("a command shown in a block of another kind fails unless a skip comment names who runs it",
     f"{FENCE}text\n$ echo shown\nshown\n{FENCE}\n"
     f"<!-- readme-test: skip: run by CI -->\n{FENCE}text\n$ false\n{FENCE}\n"
     f"{FENCE}\nno command here\n{FENCE}\n",
     1, ["README.md:1: a block that shows commands", "0 examples run, 1 failed"], ["README.md:5"]),
    ("commands read no input",
     f"{FENCE}console\n$ cat\n{FENCE}\n",
     0, ["1 examples run, 0 failed"], []),
]

# (name, files besides README.md, expected exit, texts the report must
# contain in this order, texts it must not)
DOCS_CASES = [
    ("every Markdown file under docs runs from the root, subfolders too, in path order",
     {"README.md": f"{FENCE}console\n$ echo top\ntop\n{FENCE}\n",
      "docs/b.md": f"{FENCE}console\n$ ls docs/sub\nc.md\nnotes.txt\n{FENCE}\n",
      "docs/a.md": f"{FENCE}sh\ntest -f README.md\n{FENCE}\n",
      "docs/sub/c.md": f"# c\n\n{FENCE}console\n$ echo 2\n3\n{FENCE}\n",
      "docs/sub/notes.txt": f"{FENCE}sh\nfalse\n{FENCE}\n"},
     1, ["docs/sub/c.md:4: `echo 2`", "README.md: 1 examples run, 0 failed",
         "docs/a.md: 1 examples run, 0 failed", "docs/b.md: 1 examples run, 0 failed",
         "docs/sub/c.md: 1 examples run, 1 failed", "all documents: 4 examples run, 1 failed"],
     ["notes.txt: "]),
    ("a document's unclosed block fails that document, the others still run",
     {"README.md": f"{FENCE}console\n$ true\n{FENCE}\n",
      "docs/a.md": f"text\n{FENCE}sh\ntrue\n",
      "docs/b.md": f"{FENCE}console\n$ echo b\nb\n{FENCE}\n"},
     1, ["docs/a.md: line 2: the block opened here is never closed",
         "docs/b.md: 1 examples run, 0 failed", "all documents: 2 examples run, 1 failed"], []),
    ("a block of a document that leaves a file in the repository fails, naming the document",
     {"README.md": "",
      "docs/a.md": f"{FENCE}sh\ntouch left-behind.txt\n{FENCE}\n"},
     1, ["docs/a.md:1: the block left files in the repository: left-behind.txt"], []),
]


def run_case(runner, files, report_order):
    """(exit status, stdout then stderr) of the runner over a fixture tree."""
    with tempfile.TemporaryDirectory() as root:
        os.mkdir(os.path.join(root, "build"))
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        proc = subprocess.run([sys.executable, runner, os.path.join(root, "README.md"), root,
                               os.path.join(root, "build"), "--docs", os.path.join(root, "docs"),
                               "--timeout", "1"], capture_output=True, text=True, timeout=60)
        left = os.path.exists(os.path.join(root, "left-behind.txt"))
    # Failures go to stderr as they are found, the counts to stdout after
    # each document: stderr first keeps a failure before its document's count.
    report = proc.stderr + proc.stdout if report_order else proc.stdout + proc.stderr
    return proc.returncode, report, left


def main():
    runner = sys.argv[1]
    failed = 0
    cases = [(name, {"README.md": body}, status, present, absent, False)
             for name, body, status, present, absent in CASES]
    cases += [(name, files, status, present, absent, True) for name, files, status, present, absent in DOCS_CASES]
    for name, files, want_status, present, absent, ordered in cases:
        status, report, left = run_case(runner, files, ordered)
        problems = []
        if status != want_status:
            problems.append(f"exit {status}, expected {want_status}")
        at = 0
        for t in present:
            found = report.find(t, at if ordered else 0)
            if found < 0:
                problems.append(f"no {t!r}" + (" in its place" if ordered and t in report else ""))
            elif ordered:
                at = found + len(t)
        problems += [f"unexpected {t!r}" for t in absent if t in report]
        if left:
            problems.append("the left-behind file was not removed")
        if problems:
            failed += 1
            print(f"FAIL {name}: {'; '.join(problems)}\n{report}")
        else:
            print(f"ok   {name}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
