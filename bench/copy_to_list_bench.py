#!/usr/bin/env python3
"""From a copy to the entry in the page's list, in the real program
(verrantel_e2e, the product's code path with the page probe), run inside a
private Xvfb and session bus by bench/copy_to_list_bench.sh.

A text of 1 KiB, 10 MB and 100 MB is copied with xclip (reading it from a
file) while the window is shown, and three times are taken from the start of
xclip: to the clip's row in history.db, to the "clipboard-new" event at the
page, and to the entry in the list drawn: the page's list shows the clip as
its first entry and the page has drawn a frame with it.

Each size is copied with each program in turn, so that programs built from
different sources are compared side by side under the same conditions. The
history is empty before each copy (a new start for each size and program,
"Clear" between the copies of one size).

Usage: copy_to_list_bench.py [LABEL=]BUILD-DIR...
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

from e2e_support import App, Home, Screen, copy, prose, start_copy, wait_for  # noqa: E402

POLL_INTERVAL = 0.4  # the program's, for spreading the copies over it
# (size in bytes, label, copies): a copy of 100 MB takes over a minute on a
# page that lays out all of its text, so it is copied once.
SIZES = [(1024, "1 KiB", 10), (10 * 1000 * 1000, "10 MB", 3), (100 * 1000 * 1000, "100 MB", 1)]
# A page that lays out all of a 100 MB text takes minutes over it, during
# which it answers nothing.
LONG = 900.0
TARGET_100MB = 10.0  # the entry in the list within this many times the row

# Watches the list for the copied clip: once the page has put it at the top
# of the list, waits for the frame that draws it to be painted (see
# page_render.cpp: the second requestAnimationFrame callback comes only after
# the frame before it was painted) and records the time, in ms since the
# epoch like the probe's event times. A mutation observer runs right after
# the page's own change of the list, so the time does not depend on how
# often the harness asks; PREFIX is replaced with the text's start.
WATCH = """
const prefix = PREFIX;
const list = document.getElementById('list');
window.__listed = null;
const shown = () => {
  const first = list.querySelector('.entry .content');
  return first !== null && first.textContent.startsWith(prefix);
};
const observer = new MutationObserver(() => {
  if (!shown()) return;
  observer.disconnect();
  requestAnimationFrame(() => requestAnimationFrame(() => {
    window.__listed = performance.timeOrigin + performance.now();
  }));
});
observer.observe(list, {childList: true, subtree: true, characterData: true});
return shown();
"""


def copy_once(app, home, size, run):
    """Copies a text of `size` bytes; returns the seconds from the start of
    xclip to the row, to the event and to the entry in the list drawn."""
    prefix = f"copy {run} {random.randrange(1 << 30):x} "
    text = prose(size, prefix)
    assert not app.probe.run(WATCH.replace("PREFIX", json.dumps(prefix)))
    db = sqlite3.connect(f"file:{home.db_path}?mode=ro", uri=True, timeout=30)
    last_id = db.execute("SELECT coalesce(max(id), 0) FROM clips").fetchone()[0]
    # Copies land at random points of the poll cycle.
    time.sleep(random.uniform(0, POLL_INTERVAL))
    start = start_copy(text)
    # The newest id alone: reading the content of a large row at every poll
    # would slow the writer down.
    row_id = wait_for(
        lambda: db.execute("SELECT max(id) FROM clips WHERE id > ?", (last_id,)).fetchone()[0],
        timeout=LONG, interval=0.002, what="the row in history.db")
    to_row = time.time() - start
    stored = db.execute("SELECT length(content), substr(content, 1, ?) FROM clips WHERE id = ?",
                        (len(prefix), row_id)).fetchone()
    db.close()
    assert stored == (size, prefix), stored
    payload = ("window.__E2E__.events.find((e) => e.payload.content.length === " + str(size)
               + " && e.payload.content.startsWith(" + json.dumps(prefix) + "))")
    to_event = wait_for(
        lambda: app.probe.run(f"const e = {payload}; return e ? e.at : null;", timeout=LONG),
        timeout=LONG, interval=0.1, what="the event at the page") / 1000 - start
    to_list = wait_for(
        lambda: app.probe.run("return window.__listed;", timeout=LONG),
        timeout=LONG, interval=0.1, what="the entry in the list") / 1000 - start
    return to_row, to_event, to_list


def measure(program, size, copies):
    """[(to_row, to_event, to_list)] of `copies` copies of `size` bytes."""
    home = Home()
    # Blanks on the clipboard: nothing (a large text of an earlier run, say)
    # is captured at the start.
    copy(" ")
    app = App(program, home).wait_ready()
    screen = Screen()
    try:
        window = wait_for(lambda: screen.find_window(pid=app.pid), what="the window")
        assert screen.is_mapped(window), "the window is not shown"
        wait_for(lambda: app.probe.run("return window.__E2E__.firstHistoryAnswer !== null;"),
                 what="the first get_history answer")
        time.sleep(2)  # the rest of the start-up is over
        times = []
        for run in range(copies):
            if run > 0:
                app.probe.run("document.getElementById('clear').click();")
                wait_for(lambda: app.probe.invoke("get_history") == [], timeout=LONG,
                         what="the clear")
            times.append(copy_once(app, home, size, run))
    finally:
        screen.close()
        app.stop()
        home.remove()
    return times


def seconds(value):
    return f"{value:8.3f} s" if value < 10 else f"{value:8.1f} s"


def main(arguments):
    programs = []
    for argument in arguments:
        label, _, build = argument.rpartition("=")
        build = os.path.abspath(build)
        programs.append((label or build, os.path.join(build, "tests", "e2e", "verrantel_e2e")))
    width = max(len(label) for label, _ in programs)
    print("from a copy with xclip (its start included, at a random point of the 400 ms poll")
    print("cycle) to the clip's row in history.db, to the \"clipboard-new\" event at the page")
    print("and to the entry in the page's list drawn; the window shown, the history empty")
    print("before each copy (median of the runs):")
    print(f"  {'size':7} {'program':{width}} {'runs':>4}   {'row in db':>10}   {'event':>10}   "
          f"{'list drawn':>10}   list / row")
    ratios = {}
    for size, name, copies in SIZES:
        for label, program in programs:
            times = measure(program, size, copies)
            row, event, listed = (statistics.median(t[i] for t in times) for i in range(3))
            ratios[(name, label)] = listed / row
            print(f"  {name:7} {label:{width}} {copies:4}   {seconds(row)}   {seconds(event)}   "
                  f"{seconds(listed)}   {listed / row:10.2f}")
    print(f"the 100 MB clip in the list within {TARGET_100MB:g} times the time to its row "
          "(one run):")
    for label, _ in programs:
        ratio = ratios[("100 MB", label)]
        print(f"  {label:{width}}  {ratio:6.2f} x   "
              f"{'met' if ratio <= TARGET_100MB else 'not met'}")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        raise SystemExit("usage: copy_to_list_bench.py [LABEL=]BUILD-DIR...")
    main(sys.argv[1:])
