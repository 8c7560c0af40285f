#!/usr/bin/env python3
"""Figures of the real program (verrantel_e2e, the product's code path with
the page probe), run inside a private Xvfb and session bus by
bench/e2e_bench.sh:

- capture latency: from a copy with xclip to the row in history.db and to
  the "clipboard-new" event at the page, over 100 copies;
- start-up: from starting the process to the first "get_history" answer
  (and to the list drawn), with 500 stored clips of 1 KiB;
- resident memory of the program and of its WebKit processes, idle with
  500 clips;
- CPU of an idle hour, extrapolated from 60 s.

Usage: e2e_bench.py <build-dir>
"""

import sys

sys.dont_write_bytecode = True

import json  # noqa: E402
import os  # noqa: E402
import random  # noqa: E402
import sqlite3  # noqa: E402
import statistics  # noqa: E402
import time  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from e2e_support import App, Home, copy, wait_for  # noqa: E402

COPIES = 100
STARTS = 5
STORED_CLIPS = 500
CLIP_BYTES = 1024
IDLE_SECONDS = 60
POLL_INTERVAL = 0.4  # the program's, for spreading the copies over it
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def percentile(values, p):
    ordered = sorted(values)
    rank = max(0, min(len(ordered) - 1, round(p / 100 * len(ordered) + 0.5) - 1))
    return ordered[rank]


def ms(seconds):
    return f"{seconds * 1000:7.1f} ms"


def processes(root_pid):
    """The process and all its descendants: [(pid, name)]."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1 : stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2 :].split()[1])
        children.setdefault(ppid, []).append((int(entry), name))
    found, todo = [], [(root_pid, "verrantel_e2e")]
    while todo:
        pid, name = todo.pop()
        found.append((pid, name))
        todo.extend(children.get(pid, []))
    return found


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    fields = stat[stat.rindex(")") + 2 :].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime + stime


def thread_cpu_seconds(pid):
    """{thread id: (name, CPU seconds)} of the process's threads."""
    threads = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2 :].split()
        name = stat[stat.index("(") + 1 : stat.rindex(")")]
        if int(tid) == pid:
            name += " (main)"
        threads[tid] = (name, (int(fields[11]) + int(fields[12])) / CLOCK_TICKS)
    return threads


def capture_latency(program):
    home = Home()
    app = App(program, home).wait_ready()
    try:
        db = sqlite3.connect(f"file:{home.db_path}?mode=ro", uri=True, timeout=10)
        to_row, to_page = [], []
        for i in range(COPIES):
            text = f"benchmark copy {i} {random.random()}"
            # Copies land at random points of the poll cycle.
            time.sleep(random.uniform(0, POLL_INTERVAL))
            start = time.time()
            copy(text)
            while db.execute("SELECT 1 FROM clips WHERE content = ?", (text,)).fetchone() is None:
                if time.time() - start > 30:
                    raise AssertionError(f"{text!r} never reached history.db")
                time.sleep(0.001)
            to_row.append(time.time() - start)
            arrived = wait_for(
                lambda: app.probe.run(
                    "const e = window.__E2E__.events.find((e) => e.payload.content === "
                    + json.dumps(text) + "); return e ? e.at : null;"
                ),
                what="the event at the page",
            )
            to_page.append(arrived / 1000 - start)
        db.close()
    finally:
        app.stop()
        home.remove()
    print(f"capture latency over {COPIES} copies (copy with xclip at a random point of the")
    print("400 ms poll cycle; the figures include xclip's own start):")
    for name, values in (("to the row in history.db", to_row), ("to the event at the page", to_page)):
        print(f"  {name:28} median {ms(statistics.median(values))}   "
              f"p95 {ms(percentile(values, 95))}   max {ms(max(values))}")


def fill_history(program, home):
    """Starts the program once to make history.db, then fills it with 500
    clips of 1 KiB."""
    app = App(program, home).wait_ready()
    app.stop()
    db = sqlite3.connect(home.db_path)
    with db:
        db.execute("DELETE FROM clips")
        db.executemany(
            "INSERT INTO clips (content, category, cleaned, timestamp) VALUES (?, 'text', NULL, ?)",
            [((f"stored clip {i} " + "x" * CLIP_BYTES)[:CLIP_BYTES], 1700000000 + i)
             for i in range(STORED_CLIPS)],
        )
    db.close()


def start_up_memory_and_idle_cpu(program):
    home = Home()
    try:
        fill_history(program, home)
        copy(" ")  # blanks: nothing is captured at start
        steps = {"page's document start": [], "first get_history answer": [], "list drawn": []}
        for run in range(STARTS):
            app = App(program, home).wait_ready()
            times = wait_for(
                lambda: app.probe.run(
                    "const p = window.__E2E__; return p.firstHistoryAnswer && p.listFirstFilled"
                    " ? [p.startedAt, p.firstHistoryAnswer, p.listFirstFilled,"
                    " p.firstHistoryLength] : null;"
                ),
                what="the first get_history answer",
            )
            assert times[3] == STORED_CLIPS, times
            for values, at in zip(steps.values(), times):
                values.append(at / 1000 - app.started_at)
            if run < STARTS - 1:
                app.stop()
        print(f"start-up with {STORED_CLIPS} stored clips of {CLIP_BYTES} bytes, from the start of")
        print(f"the process, over {STARTS} starts:")
        for name, values in steps.items():
            print(f"  to the {name:26} median {ms(statistics.median(values))}   "
                  f"min {ms(min(values))}   max {ms(max(values))}")

        # The last start stays up: memory and CPU, idle, with a text that
        # another client owns on the clipboard (each poll reads it).
        app.capture("an idle clipboard text")
        time.sleep(5)
        procs = processes(app.pid)
        print(f"resident memory, idle with {STORED_CLIPS} clips (RSS / PSS):")
        for pid, name in procs:
            print(f"  {name:28} {status_kib(pid, 'VmRSS') / 1024:7.1f} MiB / "
                  f"{pss_kib(pid) / 1024:7.1f} MiB")
        print(f"  {'all together':28} {sum(status_kib(p, 'VmRSS') for p, _ in procs) / 1024:7.1f}"
              f" MiB / {sum(pss_kib(p) for p, _ in procs) / 1024:7.1f} MiB")

        before = {pid: cpu_seconds(pid) for pid, _ in procs}
        threads_before = thread_cpu_seconds(app.pid)
        start = time.monotonic()
        time.sleep(IDLE_SECONDS)
        elapsed = time.monotonic() - start
        threads_after = thread_cpu_seconds(app.pid)
        print(f"CPU idle, measured over {elapsed:.0f} s and extrapolated to one hour:")
        total = 0.0
        for pid, name in procs:
            used = cpu_seconds(pid) - before[pid]
            total += used
            print(f"  {name:28} {used * 3600 / elapsed:7.1f} CPU s/hour "
                  f"({used / elapsed * 100:.3f} % of one core)")
        print(f"  {'all together':28} {total * 3600 / elapsed:7.1f} CPU s/hour "
              f"({total / elapsed * 100:.3f} % of one core)")
        print("  the program's busiest threads (the capture thread has no name of its own):")
        used = sorted(((threads_after[t][1] - threads_before.get(t, (None, 0.0))[1], name)
                       for t, (name, _) in threads_after.items()), reverse=True)
        for seconds, name in used[:4]:
            print(f"    {name:26} {seconds * 3600 / elapsed:7.1f} CPU s/hour")
        app.stop()
    finally:
        home.remove()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit("usage: e2e_bench.py <build-dir>")
    program = os.path.join(sys.argv[1], "tests", "e2e", "verrantel_e2e")
    capture_latency(program)
    start_up_memory_and_idle_cpu(program)
