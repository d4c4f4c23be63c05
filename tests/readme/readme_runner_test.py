#!/usr/bin/env python3
"""Checks the README runner on small fixture READMEs: a true example
passes; a stale output, a command that never ends, a failing sh block and a
left-behind file each fail, naming the command; a skipped block never runs.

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
     f"{FENCE}\n$ false\n{FENCE}\n{FENCE}cpp\nint main();\n{FENCE}\n{FENCE}console\n$ true\n{FENCE}\n",
     0, ["1 examples run, 0 failed"], []),
    ("commands read no input",
     f"{FENCE}console\n$ cat\n{FENCE}\n",
     0, ["1 examples run, 0 failed"], []),
]


def main():
    runner = sys.argv[1]
    failed = 0
    for name, body, want_status, present, absent in CASES:
        with tempfile.TemporaryDirectory() as root:
            os.mkdir(os.path.join(root, "build"))
            readme = os.path.join(root, "README.md")
            with open(readme, "w") as f:
                f.write(body)
            proc = subprocess.run([sys.executable, runner, readme, root, os.path.join(root, "build"),
                                   "--timeout", "1"], capture_output=True, text=True, timeout=60)
            report = proc.stdout + proc.stderr
            problems = []
            if proc.returncode != want_status:
                problems.append(f"exit {proc.returncode}, expected {want_status}")
            problems += [f"no {t!r}" for t in present if t not in report]
            problems += [f"unexpected {t!r}" for t in absent if t in report]
            if os.path.exists(os.path.join(root, "left-behind.txt")):
                problems.append("the left-behind file was not removed")
            if problems:
                failed += 1
                print(f"FAIL {name}: {'; '.join(problems)}\n{report}")
            else:
                print(f"ok   {name}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
