#!/usr/bin/env python3
"""The real program from its first start to "Quit" and the next start: what
the first start leaves behind, the shortcut, a close request, pausing from
the tray, quitting, and loading the stored history again.

The steps share one run of the program and depend on each other, so they
run in the order of their names. Usage (inside with-x11-session):
    test_start_and_handlers.py --program <verrantel_e2e>
"""

import sys

sys.dont_write_bytecode = True

import os  # noqa: E402
import sqlite3  # noqa: E402
import unittest  # noqa: E402

from e2e_support import (  # noqa: E402
    TITLE, App, Home, Screen, Watcher, copy, copy_seen_once, press, wait_for,
)

PROGRAM = None


class StartAndHandlers(unittest.TestCase):
    BEFORE_START = "copied before the program started"

    @classmethod
    def setUpClass(cls):
        cls.screen = Screen()
        cls.home = Home()
        copy(cls.BEFORE_START)
        cls.app = App(PROGRAM, cls.home).wait_ready()
        # The tray host comes up after the program, as when a desktop session
        # starts. (With the host already there, libayatana-appindicator may
        # ask for the host before it has its own bus connection, and then
        # never registers the item.)
        cls.watcher = Watcher()
        cls.item = cls.watcher.wait_item()

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()
        cls.screen.close()
        cls.watcher.close()
        cls.home.remove()

    def window(self):
        window = self.screen.find_window(pid=self.app.pid)
        self.assertIsNotNone(window, "no window titled Verrantel")
        return window

    def wait_mapped(self, mapped):
        window = self.window()
        wait_for(lambda: self.screen.is_mapped(window) == mapped,
                 what="the window to be " + ("shown" if mapped else "hidden"))

    def test_1_first_start(self):
        # The data directory, history.db and its table.
        self.assertTrue(os.path.isdir(self.home.data_dir))
        db = sqlite3.connect(f"file:{self.home.db_path}?mode=ro", uri=True)
        tables = [row[0] for row in db.execute("SELECT name FROM sqlite_master WHERE type='table'")]
        db.close()
        self.assertIn("clips", tables)

        # The window "main": shown, titled, 440 by 640.
        window = self.window()
        self.assertTrue(self.screen.is_mapped(window))
        self.assertEqual(self.screen.size(window), (440, 640))
        self.assertEqual(window.get_wm_name(), TITLE)

        # The tray item with its tooltip and menu.
        self.assertEqual(self.item.prop("Title"), "Verrantel")
        self.assertEqual(self.item.labels(), ["Open window", "Pause capture", "Quit"])

        # Ctrl+Shift+V is claimed: another client cannot grab it.
        other = Screen()
        try:
            with self.assertRaises(AssertionError):
                other.grab_toggle_shortcut()
        finally:
            other.close()

        # The text on the clipboard at start is captured at once, as the
        # first row, without another copy.
        rows = wait_for(self.home.rows, what="the first row")
        self.assertEqual([r["content"] for r in rows], [self.BEFORE_START])
        self.assertEqual(rows[0]["id"], 1)
        history = self.app.probe.invoke("get_history")
        self.assertEqual([clip["content"] for clip in history], [self.BEFORE_START])

    def test_2_shortcut_hides_and_shows(self):
        self.wait_mapped(True)
        press("ctrl+shift+v")
        self.wait_mapped(False)
        press("ctrl+shift+v")
        self.wait_mapped(True)

    def test_3_close_request_only_hides(self):
        probe = self.app.probe
        probe.run("window.__notReloaded = 'still the first page';")
        self.wait_mapped(True)
        self.screen.send_close_request(self.window())
        self.wait_mapped(False)

        # The process and capture go on while the window is hidden; the
        # hidden page still receives the event.
        self.assertTrue(self.app.running())
        clip = self.app.capture("copied while the window was hidden")
        self.assertEqual(self.home.rows()[0]["id"], clip["id"])

        # "Open window" shows the same page, not reloaded.
        self.item.click("Open window")
        self.wait_mapped(True)
        self.assertEqual(probe.run("return window.__notReloaded;"), "still the first page")
        self.assertEqual(len(probe.loads), 1)
        self.assertEqual(probe.list_texts()[0], "copied while the window was hidden")

    def test_4_pause_and_resume(self):
        self.item.click("Pause capture")
        wait_for(lambda: self.item.labels() == ["Open window", "Resume capture", "Quit"],
                 what='the label "Resume capture"')

        # The monitor reads this text while paused: seen, not captured.
        copy_seen_once("copied while paused")

        self.item.click("Resume capture")
        wait_for(lambda: self.item.labels() == ["Open window", "Pause capture", "Quit"],
                 what='the label "Pause capture"')

        # Copied again after the resume, the text is still the last one seen;
        # the next different text is captured.
        copy_seen_once("copied while paused")
        self.app.capture("copied after the resume")
        for contents in (self.home.contents(), self.app.probe.event_contents(),
                         [c["content"] for c in self.app.probe.invoke("get_history")]):
            self.assertNotIn("copied while paused", contents)
        self.assertEqual(self.home.contents()[0], "copied after the resume")

        # Once another text was seen in between, it is captured.
        self.app.capture("copied while paused")
        self.assertEqual(self.home.contents()[:2], ["copied while paused", "copied after the resume"])

    def test_5_quit_and_start_again(self):
        stored = self.app.probe.invoke("get_history")
        self.assertEqual(len(stored), 4)

        self.item.click("Quit")
        self.assertEqual(self.app.wait_exit(), 0)
        wait_for(lambda: not self.item.on_bus(), what="the tray item to leave the bus")
        self.assertEqual(self.app.messages(), [])

        # The next start loads the stored history. The text still on the
        # clipboard is the newest stored entry, and is captured at once again
        # as a new entry in front of it.
        self.app.stop()
        type(self).app = App(PROGRAM, self.home).wait_ready()
        rows = wait_for(lambda: len(self.home.rows()) == 5 and self.home.rows(),
                        what="the capture at start")
        self.assertEqual(rows[0]["content"], "copied while paused")
        self.assertGreater(rows[0]["id"], stored[0]["id"])
        history = self.app.probe.invoke("get_history")
        self.assertEqual(history[1:], stored)
        self.assertEqual(history[0], rows[0])


if __name__ == "__main__":
    PROGRAM, argv = __import__("e2e_support").program_from_argv(sys.argv)
    unittest.main(argv=argv, verbosity=2)
