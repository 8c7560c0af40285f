#!/usr/bin/env python3
"""Who may read the history: under the common umask 022 the data folder and
history.db are the owner's alone, an existing history that others can read
is made private with its rows kept, and a mode that cannot be changed costs
one line on standard error and nothing else. Usage (inside
with-x11-session):
    test_private_files.py --program <verrantel_e2e>
"""

import sys

sys.dont_write_bytecode = True

import os  # noqa: E402
import stat  # noqa: E402
import subprocess  # noqa: E402
import unittest  # noqa: E402

from e2e_support import App, Home, copy  # noqa: E402

PROGRAM = None

# The rows of an earlier history, oldest first.
STORED = [
    ("a private message", "text", None, 1700000000),
    ("https://example.com/?utm_source=x", "link", "https://example.com/", 1700000001),
    ("correct horse battery staple", "text", None, 1700000002),
]


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def chattr(flag, path):
    """Sets or clears an attribute with chattr; False when that fails (it
    needs root and a file system with the attribute)."""
    done = subprocess.run(["chattr", flag, path], capture_output=True)
    return done.returncode == 0


class PrivateFiles(unittest.TestCase):
    def setUp(self):
        # The program inherits the common default umask from the harness.
        self.addCleanup(os.umask, os.umask(0o022))
        self.home = Home()
        self.addCleanup(self.home.remove)
        # Blanks on the clipboard, so that nothing is captured at start.
        copy(" ")

    def start(self):
        app = App(PROGRAM, self.home)
        self.addCleanup(app.stop)
        return app.wait_ready()

    def make_history(self):
        """A data folder (0755) with a history.db (0644) that holds STORED,
        as an earlier version of the program left them; returns the rows as
        get_history gives them, newest first."""
        self.home.make_history(STORED)
        os.chmod(self.home.data_dir, 0o755)
        os.chmod(self.home.db_path, 0o644)
        rows = self.home.rows()
        self.assertEqual(len(rows), len(STORED))
        return rows

    def make_immutable(self, path):
        if not chattr("+i", path):
            self.skipTest(f"cannot make {path} immutable (needs root and ext4 or the like)")
        self.addCleanup(chattr, "-i", path)

    def test_a_first_start(self):
        app = self.start()
        self.assertEqual(app.probe.invoke("get_history"), [])
        self.assertEqual(mode(self.home.data_dir), 0o700)
        self.assertEqual(mode(self.home.db_path), 0o600)
        # The folder above is not the program's own: it has the usual mode.
        self.assertEqual(mode(self.home.env["XDG_DATA_HOME"]), 0o755)
        self.assertEqual(app.messages(), [])

    def test_a_what_the_web_views_write_stays_in_the_private_folder(self):
        app = App(PROGRAM, self.home)
        try:
            app.wait_ready()
            app.capture("a clip, and a page that has fetched")
        finally:
            app.stop()  # every process has ended: nothing is written later

        web_data = os.path.join(self.home.data_dir, "webview")
        self.assertEqual(mode(web_data), 0o700)
        self.assertTrue(os.listdir(web_data))
        # Everything else under HOME is a folder on the way there, or the
        # graphics driver's cache of compiled shaders (shared by every
        # program of the user; it holds nothing of ours).
        shader_cache = os.path.join(self.home.env["XDG_CACHE_HOME"], "mesa_shader_cache")
        outside = []
        for folder, _, files in os.walk(self.home.root):
            for name in files:
                path = os.path.join(folder, name)
                if not path.startswith((self.home.data_dir + "/", shader_cache + "/")):
                    outside.append(path)
        self.assertEqual(outside, [])

    def test_b_a_history_that_others_can_read_is_made_private(self):
        rows = self.make_history()
        with open(self.home.db_path, "rb") as f:
            before = f.read()
        app = self.start()

        self.assertEqual(app.probe.invoke("get_history"), rows)
        self.assertEqual(mode(self.home.data_dir), 0o700)
        self.assertEqual(mode(self.home.db_path), 0o600)
        with open(self.home.db_path, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(app.messages(), [])

        # New clips are stored as before.
        clip = app.capture("copied after the modes changed")
        self.assertEqual(self.home.rows(), [clip] + rows)

    def test_c_modes_that_cannot_be_changed(self):
        # Not even root may change the mode of an immutable file or folder.
        rows = self.make_history()
        self.make_immutable(self.home.db_path)
        self.make_immutable(self.home.data_dir)
        app = self.start()

        # One line for each, and the history is loaded all the same.
        self.assertEqual(app.probe.invoke("get_history"), rows)
        self.assertEqual(
            app.messages(),
            [
                f"Could not make {self.home.data_dir} private to its owner: "
                "Operation not permitted",
                f"Could not make {self.home.db_path} private to its owner: "
                "Operation not permitted",
            ],
        )
        self.assertEqual(mode(self.home.data_dir), 0o755)
        self.assertEqual(mode(self.home.db_path), 0o644)


if __name__ == "__main__":
    PROGRAM, argv = __import__("e2e_support").program_from_argv(sys.argv)
    unittest.main(argv=argv, verbosity=2)
