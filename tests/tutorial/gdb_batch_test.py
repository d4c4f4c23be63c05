#!/usr/bin/env python3
"""Checks docs/tutorial/gdb-batch.sh, the tutorial's one-command gdb session,
at its edges (its ordinary sessions run as the tutorial's examples): a
command line without `--` or without a file is a usage error; a board that
refuses its options is shown and ends the script with status 2 instead of
leaving gdb waiting; a session that detaches lets the board run to its
limit; and every run leaves nothing behind in the temporary folder, the
board's process included.

usage: gdb_batch_test.py SCRIPT BIN_DIR
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

CASES = [
    # (name, arguments, exit status, texts the output must contain)
    ("no -- is a usage error",
     ["--lines", "3"], 2, ["usage: docs/tutorial/gdb-batch.sh"]),
    ("no file after -- is a usage error",
     ["--lines", "3", "--"], 2, ["usage: docs/tutorial/gdb-batch.sh"]),
    ("a refused option is shown, not waited for",
     ["--lines", "x", "--", "{debug}", "stepi"], 2,
     ["--lines", "gdb-batch.sh: the board did not start listening for gdb"]),
    ("a stepped session ends the run",
     ["--instructions", "5", "--", "{debug}", "stepi", "p/x $pc"], 0,
     ["$1 = 0x4", "thrice: stopped: killed by the debugger after 1 instruction\n"]),
    ("a detached session runs to the board's limit",
     ["--instructions", "5", "--", "{debug}", "stepi", "detach"], 0,
     ["thrice: stopped: instruction limit after 5 instructions"]),
]


def main():
    script, bin_dir = sys.argv[1], os.path.realpath(sys.argv[2])
    if shutil.which("gdb-multiarch") is None:
        print("gdb_batch_test: gdb-multiarch not found; skipped")
        return 0
    debug = os.path.join(bin_dir, "thrice.debug")
    failures = []
    for name, args, status, texts in CASES:
        with tempfile.TemporaryDirectory(prefix="thrice-gdb-batch-test-") as tmp:
            env = dict(os.environ)
            env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
            env["TMPDIR"] = tmp
            argv = [script] + [a.replace("{debug}", debug) for a in args]
            proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, start_new_session=True)
            try:
                raw, _ = proc.communicate(timeout=120)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.communicate()
                failures.append(f"{name}: did not end within 120 s")
                continue
            out = raw.decode("utf-8", "backslashreplace")
            if proc.returncode != status:
                failures.append(f"{name}: exit {proc.returncode}, expected {status}:\n{out}")
            # The script ran in a process group of its own: nothing of it,
            # the board included, may outlive it.
            try:
                os.killpg(proc.pid, signal.SIGKILL)
                failures.append(f"{name}: a process of the session outlived the script")
            except ProcessLookupError:
                pass
            for text in texts:
                if text not in out:
                    failures.append(f"{name}: no {text!r} in:\n{out}")
            left = os.listdir(tmp)
            if left:
                failures.append(f"{name}: left {left} in the temporary folder")
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"gdb_batch_test: {len(CASES)} cases, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
