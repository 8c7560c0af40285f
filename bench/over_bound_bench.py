#!/usr/bin/env python3
"""A text over the clipboard's read bound (256 MiB) left on the clipboard:
what it costs the real program (verrantel_e2e, the product's code path with
the page probe) and the clipboard's owner over 15 s, run inside a private
Xvfb and session bus by bench/over_bound_bench.sh.

A text of 300 MB is put on the clipboard by bench/clipboard_owner (taken from
the first build that has it), which sends it as xclip does (1 MiB INCR
chunks, nobody else served during a transfer): once with no TIMESTAMP, like
xclip, and once answering TARGETS and TIMESTAMP as toolkit applications do. The program is started, and over its first 15 s
(its first poll reads the clipboard at once) are measured: the program's
CPU seconds (its start included), the owner's CPU seconds, and how often the
owner was asked for the text (each request is one transfer: what the
program does not take is drained to the end).

Several build directories (each may be given as LABEL=DIR) are compared
side by side, an older build (of `git archive` sources, say) beside the
current one.

Usage: over_bound_bench.py [LABEL=]BUILD-DIR...
"""

import sys

sys.dont_write_bytecode = True

import os  # noqa: E402
import subprocess  # noqa: E402
import time  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from e2e_support import App, Home  # noqa: E402

TEXT_BYTES = 300 * 1000 * 1000
SECONDS = 15.0
OWNERS = ["xclip", "timestamp"]
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    fields = stat[stat.rindex(")") + 2 :].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime + stime


class Owner:
    """bench/clipboard_owner holding the text on the clipboard."""

    def __init__(self, helper, kind):
        self.process = subprocess.Popen(
            [helper, str(TEXT_BYTES), kind], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            text=True,
        )
        if self.process.stdout.readline().strip() != "owned":
            raise SystemExit("clipboard_owner did not take the clipboard")

    def asked(self):
        self.process.stdin.write("\n")
        self.process.stdin.flush()
        return int(self.process.stdout.readline())

    def cpu(self):
        return cpu_seconds(self.process.pid)

    def stop(self):
        self.process.stdin.close()
        self.process.wait(30)


def measure(program, helper, kind):
    """(program CPU s, owner CPU s, transfers, the program's lines on
    standard error) over the program's first SECONDS."""
    owner = Owner(helper, kind)
    home = Home()
    owner_cpu = owner.cpu()
    started = time.monotonic()
    app = App(program, home)
    try:
        app.wait_ready()
        time.sleep(max(0.0, started + SECONDS - time.monotonic()))
        return (cpu_seconds(app.pid), owner.cpu() - owner_cpu, owner.asked(), app.messages())
    finally:
        app.stop()
        home.remove()
        owner.stop()


def main(arguments):
    builds = []
    for argument in arguments:
        label, _, build = argument.rpartition("=")
        builds.append((label or build, build))
    helpers = [os.path.join(build, "bench", "clipboard_owner") for _, build in builds]
    helper = next((h for h in helpers if os.access(h, os.X_OK)), None)
    if helper is None:
        raise SystemExit("no build holds bench/clipboard_owner")
    print(f"A text of {TEXT_BYTES // 1000000} MB left on the clipboard, the first"
          f" {SECONDS:.0f} s of the program:")
    print(f"  {'program':16} {'owner':10} {'CPU s':>7} {'owner CPU s':>12} {'transfers':>10}"
          "  lines on standard error")
    for kind in OWNERS:
        for label, build in builds:
            program = os.path.join(build, "tests", "e2e", "verrantel_e2e")
            cpu, owner_cpu, transfers, messages = measure(program, helper, kind)
            print(f"  {label:16} {kind:10} {cpu:7.2f} {owner_cpu:12.2f} {transfers:10d}"
                  f"  {len(messages)}")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        raise SystemExit("usage: over_bound_bench.py [LABEL=]BUILD-DIR...")
    main(sys.argv[1:])
