#!/usr/bin/env python3
"""The window keeps the history page: a navigation away from the
application's own origin (by a script, a form, a link, a new window or a
drop onto the window) leaves the page exactly as it was, while a reload of
the page itself still works.

The steps share one run of the program and run in the order of their names;
the reload comes last. Usage (inside with-x11-session):
    test_navigation.py --program <verrantel_e2e>
"""

import sys

sys.dont_write_bytecode = True

import json  # noqa: E402
import os  # noqa: E402
import subprocess  # noqa: E402
import threading  # noqa: E402
import time  # noqa: E402
import unittest  # noqa: E402

from e2e_support import TIMEOUT, App, Home, Screen, wait_for  # noqa: E402

PROGRAM = None

HERE = os.path.dirname(os.path.abspath(__file__))
REMOTE = "https://example.invalid/"
SEARCH = "entry"
MARKER = "the first document"

# A refused navigation leaves no trace to wait for, so the page is watched
# for this long afterwards; a navigation that goes through (to a file or an
# unresolvable address) replaces the page well within it.
QUIET_SECONDS = 3.0

# What the page shows and holds, as one value to compare.
PAGE_STATE = """
return {
    marker: window.__marker ?? null,
    href: location.href,
    search: document.getElementById("search").value,
    items: items.map((clip) => clip.content),
    list: [...document.querySelectorAll("#list .entry .content")].map((e) => e.textContent),
    dragEvents: window.__dragEvents ?? null,
};
"""

# Marks the document and records every DOM drag event that reaches it.
MARK_PAGE = """
window.__marker = %s;
window.__dragEvents = [];
for (const type of ["dragenter", "dragover", "dragleave", "drop"]) {
    document.addEventListener(type, (e) => window.__dragEvents.push(type), true);
}
const search = document.getElementById("search");
search.value = %s;
search.dispatchEvent(new Event("input"));
""" % (json.dumps(MARKER), json.dumps(SEARCH))


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=TIMEOUT)


class DragSource:
    """drag_source.py offering `uris`, with its report lines collected."""

    def __init__(self, x, y, uris):
        self.lines = []
        self._lock = threading.Lock()
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "drag_source.py"), str(x), str(y), *uris],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True,
        )
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self._lock:
                self.lines.append(line.strip())

    def reported(self):
        with self._lock:
            return list(self.lines)

    def line_starting(self, prefix):
        return next((line for line in self.reported() if line.startswith(prefix)), None)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(TIMEOUT)
        self._reader.join(TIMEOUT)
        self.process.stdout.close()


class Navigation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.screen = Screen()
        cls.home = Home()
        cls.app = App(PROGRAM, cls.home).wait_ready()
        cls.app.capture("first entry")
        cls.app.capture("second entry")
        cls.app.capture("third, not matching the search")
        cls.app.probe.run(MARK_PAGE)
        wait_for(lambda: cls.app.probe.list_texts() == ["second entry", "first entry"],
                 what="the filtered list")
        # A page that a navigation would open.
        cls.file_path = os.path.join(cls.home.root, "dropped.html")
        with open(cls.file_path, "w") as f:
            f.write("<!DOCTYPE html><title>dropped</title><p>a file from the disk</p>\n")
        cls.file_uri = "file://" + cls.file_path

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()
        cls.screen.close()
        cls.home.remove()

    def page_state(self):
        return self.app.probe.run(PAGE_STATE)

    def assert_page_stays(self, before, what):
        """The document is still the first one for QUIET_SECONDS, and shows
        and holds what it did before."""
        deadline = time.monotonic() + QUIET_SECONDS
        while time.monotonic() < deadline:
            self.assertEqual(len(self.app.probe.loads), 1, f"{what}: another document loaded")
            time.sleep(0.05)
        self.assertEqual(self.page_state(), before, what)
        self.assertEqual(self.app.probe.loads[-1]["href"], before["href"])

    def assert_later_copy_arrives(self, text):
        self.app.capture(text)
        self.assertEqual(self.page_state()["items"][0], text)
        # The page's calls still come from the application's own origin.
        self.assertEqual(self.app.probe.invoke("get_history")[0]["content"], text)

    def program_windows(self):
        """The program's mapped top-level windows."""
        children = self.screen.root.query_tree().children
        return [w for w in children
                if self.screen.pid_of(w) == self.app.pid and self.screen.is_mapped(w)]

    def test_1_script_navigations_are_refused(self):
        before = self.page_state()
        self.assertEqual(before["marker"], MARKER)
        self.assertTrue(before["href"].startswith("verrantel://localhost/"), before)
        cases = {
            "location.href": "location.href = %s;",
            "location.assign": "location.assign(%s);",
            "location.replace": "location.replace(%s);",
            "a form": """
                const form = document.createElement("form");
                form.method = "GET";
                form.action = %s;
                document.body.appendChild(form);
                form.submit();
                form.remove();""",
            "a link": """
                const link = document.createElement("a");
                link.href = %s;
                document.body.appendChild(link);
                link.click();
                link.remove();""",
        }
        for how, code in cases.items():
            for target in [self.file_uri, REMOTE]:
                with self.subTest(how=how, target=target):
                    self.app.probe.run(code % json.dumps(target))
                    self.assert_page_stays(before, f"{how} to {target}")
        self.assert_later_copy_arrives("copied after the script navigations")

    def test_2_new_windows_open_nothing(self):
        windows = self.program_windows()
        self.assertEqual(len(windows), 1)
        before = self.page_state()
        for target in [self.file_uri, REMOTE, "index.html"]:
            with self.subTest(how="window.open", target=target):
                opened = self.app.probe.run("return window.open(%s) === null;" % json.dumps(target))
                self.assertTrue(opened, "window.open gave a window")
                self.assert_page_stays(before, f"window.open of {target}")
            with self.subTest(how="a link with a target", target=target):
                self.app.probe.run("""
                    const link = document.createElement("a");
                    link.href = %s;
                    link.target = "_blank";
                    document.body.appendChild(link);
                    link.click();
                    link.remove();""" % json.dumps(target))
                self.assert_page_stays(before, f"a link with a target to {target}")
        self.assertEqual([w.id for w in self.program_windows()], [w.id for w in windows])

    def drag_onto_the_window(self, uris):
        """Drags `uris` from a drag source onto the middle of the program's
        window with the pointer; returns what the source reported."""
        source = DragSource(700, 200, uris)
        self.addCleanup(source.stop)
        ready = wait_for(lambda: source.line_starting("ready"), what="the drag source's window")
        x, y, width, height = map(int, ready.split()[1:])
        start = (x + width // 2, y + height // 2)
        window = self.screen.find_window(pid=self.app.pid)
        origin = self.screen.root.translate_coords(window, 0, 0)
        tx, ty = self.screen.size(window)
        target = (origin.x + tx // 2, origin.y + ty // 2)

        xdotool("mousemove", "--sync", *start)
        xdotool("mousedown", 1)
        # The drag starts once the pointer has moved far enough with the
        # button held.
        step = [0]

        def started():
            step[0] += 4
            xdotool("mousemove", "--sync", start[0] - step[0], start[1])
            return "begin" in source.reported()

        wait_for(started, what="the drag to start")
        # On to the window in steps, so that the target sees the motion.
        here = (start[0] - step[0], start[1])
        for i in range(1, 21):
            xdotool("mousemove", "--sync", here[0] + (target[0] - here[0]) * i // 20,
                    here[1] + (target[1] - here[1]) * i // 20)
        # Drop only once the target has answered the pointer's position.
        nudge = [0]

        def accepted():
            nudge[0] ^= 1
            xdotool("mousemove", "--sync", target[0] + nudge[0], target[1])
            return any(line.startswith("action ") and line != "action none"
                       for line in source.reported())

        wait_for(accepted, what="the window to accept the drag")
        xdotool("mouseup", 1)
        wait_for(lambda: "end" in source.reported(), what="the drag to end")
        return source.reported()

    def check_drop(self, uris, later):
        before = self.page_state()
        reported = self.drag_onto_the_window(uris)
        self.assert_page_stays(before, f"the drop of {uris}")
        self.assertEqual(self.page_state()["dragEvents"], [])
        # Accepted and finished as a successful drop, without the data ever
        # being asked for.
        self.assertIn("action copy", reported)
        self.assertNotIn("data-get", reported)
        self.assertFalse([line for line in reported if line.startswith("failed")], reported)
        self.assert_later_copy_arrives(later)

    def test_3_drop_of_a_file(self):
        self.check_drop([self.file_uri], "copied after the drop of a file")

    def test_4_drop_of_a_link(self):
        self.check_drop([REMOTE], "copied after the drop of a link")

    def test_9_reload_of_the_page(self):
        history = [clip["content"] for clip in self.app.probe.invoke("get_history")]
        self.app.probe.send("location.reload();")
        wait_for(lambda: len(self.app.probe.loads) == 2, what="the reloaded page")
        # A new document, which asks for the history again.
        wait_for(lambda: self.app.probe.list_texts() == history, what="the history on the page")
        state = self.page_state()
        self.assertIsNone(state["marker"])
        self.assertEqual(state["search"], "")
        self.assertTrue(state["href"].startswith("verrantel://localhost/"), state)
        # The new document has its own listener: copies reach it.
        self.assert_later_copy_arrives("copied after the reload")


if __name__ == "__main__":
    PROGRAM, argv = __import__("e2e_support").program_from_argv(sys.argv)
    unittest.main(argv=argv, verbosity=2)
