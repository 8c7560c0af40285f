#!/usr/bin/env python3
"""Memory figures of the real program (verrantel_e2e, the product's code
path with the page probe), run inside a private Xvfb and session bus by
bench/memory_bench.sh:

- idle: 500 stored clips of 1 KiB and a 1 KiB text on the clipboard, 12 s
  after the start: RSS and PSS of the program and of each WebKit process,
  and together. PSS splits a shared page among every process on the machine
  that maps it, so it falls when other programs map the same libraries. The
  "alone" column charges each page to these processes only (split among
  those of them that map it), which is what they take on a machine where
  nothing else shares their libraries; it does not move with what else runs.
  It needs the page frame numbers of /proc/PID/pagemap, which only root
  reads; for other users the column is left out.
- a 100 MB copy: the program's resident memory idle, its peak while it
  captures the text (until the clip has reached history.db and the page),
  once the capture is done, and after "Clear" in the page (these two between
  the monitor's reads of the clipboard, which still holds the text).

Usage: memory_bench.py <build-dir>
"""

import sys

sys.dont_write_bytecode = True

import collections  # noqa: E402
import os  # noqa: E402
import sqlite3  # noqa: E402
import struct  # noqa: E402
import time  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from e2e_bench import CLIP_BYTES, STORED_CLIPS, fill_history, processes, pss_kib, status_kib  # noqa: E402
from e2e_support import App, Home, Screen, copy, press, prose, start_copy, wait_for  # noqa: E402

IDLE_SECONDS = 12
LARGE_BYTES = 100 * 1000 * 1000
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
MIB = 1024 * 1024


def resident_pages(pid):
    """The page frame numbers of the process's resident pages (needs root:
    /proc/PID/pagemap shows frame numbers only to root)."""
    mappings = []
    with open(f"/proc/{pid}/smaps") as f:
        current = None
        for line in f:
            fields = line.split()
            if not fields[0].endswith(":"):
                start, end = (int(x, 16) for x in fields[0].split("-"))
                current = [start, end, 0]
                mappings.append(current)
            elif fields[0] == "Rss:":
                current[2] = int(fields[1])
    frames = []
    with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        for start, end, rss in mappings:
            if rss == 0:
                continue
            pagemap.seek(start // PAGE_SIZE * 8)
            data = pagemap.read((end - start) // PAGE_SIZE * 8)
            frames.extend(
                entry & ((1 << 55) - 1) for (entry,) in struct.iter_unpack("<Q", data)
                if entry >> 63
            )
    return frames


def alone_pss_bytes(pids):
    """{pid: bytes}: each resident page split among the given processes
    that map it, as if no other process shared it."""
    frames = {pid: resident_pages(pid) for pid in pids}
    mapped_by = collections.Counter()
    for pid in pids:
        mapped_by.update(set(frames[pid]))
    return {pid: sum(PAGE_SIZE / mapped_by[f] for f in frames[pid]) for pid in pids}


def idle_memory(program):
    home = Home()
    try:
        fill_history(program, home)
        copy(("an idle clipboard text " + "y" * CLIP_BYTES)[:CLIP_BYTES])
        app = App(program, home).wait_ready()
        try:
            time.sleep(max(0.0, app.started_at + IDLE_SECONDS - time.time()))
            procs = processes(app.pid)
            pids = [pid for pid, _ in procs]
            alone = alone_pss_bytes(pids) if os.geteuid() == 0 else {}
            rss = {pid: status_kib(pid, "VmRSS") * 1024 for pid in pids}
            pss = {pid: pss_kib(pid) * 1024 for pid in pids}
        finally:
            app.stop()
    finally:
        home.remove()
    print(f"memory {IDLE_SECONDS} s after the start, idle with {STORED_CLIPS} clips of "
          f"{CLIP_BYTES} bytes (MiB):")

    def alone_mib(value):  # an empty column for others than root
        return f" {value / MIB:8.1f}" if alone else ""

    print(f"  {'process':24} {'RSS':>8} {'PSS':>8}" + (f" {'alone':>8}" if alone else ""))
    for pid, name in procs:
        print(f"  {name:24} {rss[pid] / MIB:8.1f} {pss[pid] / MIB:8.1f}"
              + alone_mib(alone.get(pid, 0)))
    print(f"  {'all together':24} {sum(rss.values()) / MIB:8.1f} {sum(pss.values()) / MIB:8.1f}"
          + alone_mib(sum(alone.values())))


def settled_rss(pid, seconds=3.0):
    """The lowest resident size over a few seconds of samples. The clipboard
    still holds the large text, and the monitor reads it again at every poll
    (then finds it seen): while such a read is in flight, the text is there
    once more. The lowest sample falls between two reads."""
    lowest = None
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        rss = status_kib(pid, "VmRSS") * 1024
        lowest = rss if lowest is None else min(lowest, rss)
        time.sleep(0.05)
    return lowest


def large_copy(program):
    home = Home()
    # Blanks on the clipboard: nothing (a large text of an earlier run, say)
    # is captured at the start.
    copy(" ")
    app = App(program, home).wait_ready()
    screen = Screen()
    try:
        app.capture("a small text first")
        # The window is hidden, as a tray program's window mostly is while
        # the user copies: a hidden page takes the clip into its list without
        # laying it out, and stays free to answer.
        window = wait_for(lambda: screen.find_window(pid=app.pid), what="the window")
        press("ctrl+shift+v")
        wait_for(lambda: not screen.is_mapped(window), what="the window to hide")
        time.sleep(2)
        idle = status_kib(app.pid, "VmRSS") * 1024
        # Resets the peak resident size (VmHWM) to the current one.
        with open(f"/proc/{app.pid}/clear_refs", "w") as f:
            f.write("5")
        # Prose-like text, as a user copies it. The window is hidden, so
        # the page lays nothing out: what is measured is the text's way
        # from the clipboard through the store to the page.
        text = prose(LARGE_BYTES)
        start = start_copy(text)
        db = sqlite3.connect(f"file:{home.db_path}?mode=ro", uri=True, timeout=30)
        wait_for(
            lambda: db.execute("SELECT 1 FROM clips WHERE length(content) = ?",
                               (LARGE_BYTES,)).fetchone(),
            timeout=900, interval=0.2, what="the large row in history.db")
        db.close()
        stored = time.time() - start
        wait_for(
            lambda: app.probe.run(
                f"return window.__E2E__.events.some((e) => e.payload.content.length === "
                f"{LARGE_BYTES});", timeout=900),
            timeout=900, interval=0.5, what="the large clip at the page")
        at_page = time.time() - start
        del text
        time.sleep(2)
        peak = status_kib(app.pid, "VmHWM") * 1024
        captured = settled_rss(app.pid)
        app.probe.run("document.getElementById('clear').click();")
        wait_for(lambda: app.probe.invoke("get_history") == [], what="the clear")
        time.sleep(2)
        cleared = settled_rss(app.pid)
    finally:
        screen.close()
        app.stop()
        home.remove()
    size = LARGE_BYTES / MIB
    print(f"a copy of {LARGE_BYTES // 1000000} MB ({size:.1f} MiB), the program's own process "
          "(RSS, MiB):")
    print(f"  idle before the copy        {idle / MIB:8.1f}")
    print(f"  peak during the capture     {peak / MIB:8.1f}   "
          f"{(peak - idle) / LARGE_BYTES:4.2f} x the text above idle")
    print(f"  after the capture           {captured / MIB:8.1f}   "
          f"{(captured - idle) / LARGE_BYTES:4.2f} x the text above idle")
    print(f"  after \"Clear\"               {cleared / MIB:8.1f}   "
          f"{(cleared - idle) / LARGE_BYTES:4.2f} x the text above idle")
    print(f"  the row in history.db after {stored:.1f} s, the clip at the page after "
          f"{at_page:.1f} s")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit("usage: memory_bench.py <build-dir>")
    program = os.path.join(sys.argv[1], "tests", "e2e", "verrantel_e2e")
    idle_memory(program)
    large_copy(program)
