#!/usr/bin/env python3
"""Failures of the real program: at start-up, a history.db that is not a
database, Ctrl+Shift+V held by another client, a second copy of the program,
a history.db with a row that cannot be loaded and a damaged history.db; and
a "Clear" while another program holds history.db locked. Usage (inside with-x11-session):
    test_failures.py --program <verrantel_e2e>
"""

import sys

sys.dont_write_bytecode = True

import os  # noqa: E402
import sqlite3  # noqa: E402
import unittest  # noqa: E402

from e2e_support import App, Home, ProbeError, Screen, copy, press, wait_for  # noqa: E402

PROGRAM = None

SETUP_FAILED = "setting up the application failed: "
SHORTCUT_HELD = "is already registered by another application"


class Failures(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.remove)

    def start(self):
        app = App(PROGRAM, self.home)
        self.addCleanup(app.stop)
        return app

    def test_a_history_db_that_is_not_a_database(self):
        os.makedirs(self.home.data_dir)
        junk = b"these bytes are not an SQLite database\n" * 64
        with open(self.home.db_path, "wb") as f:
            f.write(junk)
        copy("on the clipboard at start")
        app = self.start().wait_ready()

        # The program runs on in memory: clips get the id 0 and still reach
        # the history and the page.
        wait_for(lambda: app.probe.invoke("get_history"), what="the capture at start")
        clip = app.capture("captured without a database")
        self.assertEqual(clip["id"], 0)
        self.assertEqual(
            [(c["id"], c["content"]) for c in app.probe.invoke("get_history")],
            [(0, "captured without a database"), (0, "on the clipboard at start")],
        )
        # The file left alone may hold clips: "Clear" empties nothing and
        # says why.
        history = app.probe.invoke("get_history")
        left_alone = ("its file could not be opened or was found damaged, and is left as it "
                      "is: " + self.home.db_path)
        with self.assertRaises(ProbeError) as rejected:
            app.probe.invoke("clear_history")
        self.assertEqual(rejected.exception.value, "The history was not cleared: " + left_alone)
        self.assertEqual(app.probe.invoke("get_history"), history)

        lines = app.messages()
        self.assertEqual(len(lines), 2, lines)
        self.assertTrue(lines[0].startswith("Failed to open the database: "), lines)
        self.assertIn("not a database", lines[0])
        self.assertEqual(lines[1], "Failed to clear the database: " + left_alone)
        with open(self.home.db_path, "rb") as f:
            self.assertEqual(f.read(), junk)

    def test_b_shortcut_held_by_another_client(self):
        holder = Screen()
        self.addCleanup(holder.close)
        holder.grab_toggle_shortcut()
        windows = Screen()
        self.addCleanup(windows.close)
        windows.record_window_creation()

        app = self.start()
        self.assertEqual(app.wait_exit(), 101)
        self.assertIn(SETUP_FAILED, app.stderr())
        self.assertIn(SHORTCUT_HELD, app.stderr())
        # The window "main" was created and shown before the start-up hook
        # failed.
        self.assertIn((440, 640, True), windows.created_windows())

    def test_c_second_copy_of_the_program(self):
        first = self.start().wait_ready()
        windows = Screen()
        self.addCleanup(windows.close)
        windows.record_window_creation()

        second = self.start()
        self.assertEqual(second.wait_exit(), 101)
        self.assertIn(SETUP_FAILED, second.stderr())
        self.assertIn(SHORTCUT_HELD, second.stderr())
        self.assertIn((440, 640, True), windows.created_windows())

        # The first copy runs on undisturbed: it captures, answers the page
        # and its window still toggles.
        self.assertTrue(first.running())
        clip = first.capture("captured by the first copy")
        self.assertEqual(self.home.rows()[0], clip)
        self.assertEqual(first.probe.invoke("get_history")[0], clip)
        self.assertEqual(first.messages(), [])
        window = windows.find_window(pid=first.pid)
        press("ctrl+shift+v")
        wait_for(lambda: not windows.is_mapped(window), what="the first copy's window to hide")

    def test_d_a_history_db_with_a_row_that_cannot_be_loaded(self):
        # A row whose content is a BLOB, below a row that reads well: the
        # row that reads well is loaded, the other one is passed over and
        # counted, and stays in the file.
        self.home.make_history([
            (b"\x00\xff\x01", "text", None, 1700000001),
            ("a row that reads well", "text", None, 1700000002),
        ])
        stored = self.home.rows()
        # Blanks on the clipboard, so that nothing is captured at start.
        copy(" ")
        app = self.start().wait_ready()

        self.assertEqual(app.probe.invoke("get_history"), stored[:1])
        wait_for(lambda: app.probe.list_texts() == ["a row that reads well"],
                 what="the row that reads well on the page")
        self.assertEqual(app.messages(),
                         ["Skipped 1 row of the database that could not be read"])
        # The connection was kept: the next capture is stored in the file,
        # above the rows that were there, the skipped one included.
        clip = app.capture("captured after the load")
        self.assertEqual(self.home.rows(), [clip] + stored)
        self.assertGreater(clip["id"], stored[0]["id"])
        self.assertEqual(app.probe.invoke("get_history"), [clip] + stored[:1])
        self.assertEqual(len(app.messages()), 1)

    def test_e_a_damaged_history_db(self):
        # 120 rows of about 1 KiB in 4 KiB pages; then one page in the
        # middle of the table is overwritten with bytes that are no page.
        self.home.make_history(
            [(f"stored clip {i} " + "x" * 1000, "text", None, 1700000000 + i) for i in range(120)])
        db = sqlite3.connect(self.home.db_path)
        page_size, = db.execute("PRAGMA page_size").fetchone()
        page_count, = db.execute("PRAGMA page_count").fetchone()
        db.close()
        self.assertEqual(page_size, 4096)
        with open(self.home.db_path, "r+b") as f:
            f.seek(page_count // 2 * page_size)
            f.write(b"\xff" * page_size)
        with open(self.home.db_path, "rb") as f:
            damaged = f.read()
        # Blanks on the clipboard, so that nothing is captured at start.
        copy(" ")
        app = self.start().wait_ready()

        # The program runs on without a database: the file is never written
        # again, and captures get the id 0 and still reach the page.
        self.assertEqual(app.messages(),
                         ["Failed to load the database: database disk image is malformed"])
        self.assertEqual(app.probe.invoke("get_history"), [])
        clip = app.capture("captured beside a damaged file")
        self.assertEqual(clip["id"], 0)
        wait_for(lambda: app.probe.list_texts() == ["captured beside a damaged file"],
                 what="the capture on the page")
        self.assertEqual(app.probe.invoke("get_history"), [clip])
        self.assertEqual(len(app.messages()), 1)
        # "Clear" cannot reach the clips in the file: it empties nothing.
        with self.assertRaises(ProbeError) as rejected:
            app.probe.invoke("clear_history")
        self.assertTrue(rejected.exception.value.startswith("The history was not cleared: "))
        self.assertEqual(app.probe.invoke("get_history"), [clip])
        self.assertEqual(len(app.messages()), 2)
        with open(self.home.db_path, "rb") as f:
            self.assertEqual(f.read(), damaged)

    def test_f_clear_while_another_program_holds_history_db_locked(self):
        self.home.make_history(
            [(f"stored clip {i}", "text", None, 1700000000 + i) for i in range(3)])
        stored = self.home.rows()
        texts = [row["content"] for row in stored]
        # Blanks on the clipboard, so that nothing is captured at start.
        copy(" ")
        app = self.start().wait_ready()
        wait_for(lambda: app.probe.list_texts() == texts, what="the stored rows on the page")

        # An exclusive lock, held past the program's busy wait (5 s), keeps
        # it from writing to the file.
        locker = sqlite3.connect(self.home.db_path, isolation_level=None)
        self.addCleanup(locker.close)
        locker.execute("BEGIN EXCLUSIVE")
        # The page's own button: the page leaves the rejection of its call
        # unhandled, and empties its list only when the call succeeds.
        reason = app.probe.run("""
            let emptied;
            const reason = await new Promise((resolve) => {
                window.addEventListener("unhandledrejection", (event) => {
                    event.preventDefault();
                    resolve(event.reason);
                }, { once: true });
                emptied = setInterval(() => {
                    if (!document.querySelector("#list .entry")) {
                        resolve("the list was emptied");
                    }
                }, 50);
                document.getElementById("clear").click();
            });
            clearInterval(emptied);
            return reason;""")
        self.assertEqual(reason, "The history was not cleared: database is locked")
        self.assertEqual(app.messages(), ["Failed to clear the database: database is locked"])
        # Nothing was cleared: the page, the history and the file agree.
        self.assertEqual(app.probe.list_texts(), texts)
        self.assertEqual(app.probe.invoke("get_history"), stored)
        locker.execute("ROLLBACK")
        self.assertEqual(self.home.rows(), stored)

if __name__ == "__main__":
    PROGRAM, argv = __import__("e2e_support").program_from_argv(sys.argv)
    unittest.main(argv=argv, verbosity=2)
