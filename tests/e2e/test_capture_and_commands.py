#!/usr/bin/env python3
"""Capture from the clipboard into the table, the history and the page, and
the three commands through the real page bridge.

One run of the program serves the capture and command tests, which leave
each other's rows in place and so look only at what they added; the limit
of 500 rows is tested last, in a second run over a table with 800 rows.
The test of large clips comes (by its name) after the tests that read the
whole history and every event, and before the clear, which removes its rows.
Usage (inside with-x11-session):
    test_capture_and_commands.py --program <verrantel_e2e>
"""

import sys

sys.dont_write_bytecode = True

import glob  # noqa: E402
import json  # noqa: E402
import sqlite3  # noqa: E402
import time  # noqa: E402
import unittest  # noqa: E402

from e2e_support import (  # noqa: E402
    App, Home, ProbeError, clipboard_text, copy, copy_seen_once, wait_for,
)

PROGRAM = None

CLIP_KEYS = ["id", "content", "category", "cleaned", "timestamp"]

# The host sends an event payload of more than this many bytes (of JSON) to
# the page in pieces, one script each, which the page joins.
DELIVERY_PIECE_BYTES = 1 << 20


def large_text_parts(words, straddler):
    """A text of about 1.5 MB as (string, count) parts, which the page can
    rebuild from a few bytes. `straddler`, a character of four bytes, lies
    across the first cut into pieces, so that the cut has to move back to
    the character's start: the payload starts with {"id":N,"content":" (18
    bytes and the digits of N) before the text, and the straddler's bytes
    cover payload byte DELIVERY_PIECE_BYTES for an id of one to three
    digits. `words` must need no escape in JSON."""
    before = DELIVERY_PIECE_BYTES - 22
    size = len(words.encode())
    count = before // size
    return [(words, count), (".", before - count * size), (straddler, 1),
            (words, count // 2), ("end.", 1)]


def joined(parts):
    return "".join(piece * count for piece, count in parts)


class CaptureAndCommands(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = Home()
        cls.app = App(PROGRAM, cls.home).wait_ready()

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()
        cls.home.remove()

    def history(self):
        return self.app.probe.invoke("get_history")

    def contents_since(self, row_id):
        """The contents of the rows above `row_id`, newest first."""
        return [r["content"] for r in self.home.rows() if r["id"] > row_id]

    def newest_id(self):
        rows = self.home.rows()
        return rows[0]["id"] if rows else 0

    def test_categories_links_and_timestamps(self):
        cases = [
            # text copied, category, cleaned link
            ("https://example.com/a?id=7&utm_source=news&fbclid=xyz", "url",
             "https://example.com/a?id=7"),
            ("https://example.com/a?id=7", "url", None),
            ("www.example.com", "url", None),
            ("user@example.com", "email", None),
            ("192.168.0.1", "ip", None),
            ("#c0ffee", "color", None),
            ("-3,14", "number", None),
            ("+1 (555) 123-4567", "phone", None),
            ("\\frac{1}{2}", "equation", None),
            ("const answer = 42;", "code", None),
            ("  Grüße aus Köln ☕ \n", "text", None),
        ]
        for text, category, cleaned in cases:
            with self.subTest(text=text):
                before = int(time.time())
                clip = self.app.capture(text)
                after = int(time.time())
                # The event's clip, the row and the history's front entry
                # are one and the same clip.
                self.assertEqual(list(clip), CLIP_KEYS)
                self.assertEqual(clip["content"], text.strip())
                self.assertEqual(clip["category"], category)
                self.assertEqual(clip["cleaned"], cleaned)
                self.assertTrue(before <= clip["timestamp"] <= after, clip)
                self.assertEqual(self.home.rows()[0], clip)
                self.assertEqual(self.history()[0], clip)
                self.assertEqual(self.app.probe.list_texts()[0], text.strip())

    def test_repeats_and_blanks_are_ignored(self):
        start = self.newest_id()
        self.app.capture("the same text")
        copy_seen_once("the same text")
        copy_seen_once("  the same text\t")
        copy_seen_once(" \n\t \n")  # blanks only: the last text seen stays
        copy_seen_once("the same text")
        self.app.capture("another text")
        self.app.capture("the same text")
        self.assertEqual(self.contents_since(start),
                         ["the same text", "another text", "the same text"])

    def test_secrets_reach_neither_table_nor_page_nor_stderr(self):
        secrets = [
            "ghp_" + "a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6q7R8",
            "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo\n"
            "-----END RSA PRIVATE KEY-----",
            "4111 1111 1111 1111",
            "Zx9Qw8Er7Ty6Ui5Op4As3Df2",
        ]
        start = self.newest_id()
        for secret in secrets:
            copy_seen_once(secret)
        # A capture after them: the polls that saw the secrets are over.
        self.app.capture("after the secrets")

        self.assertEqual(self.contents_since(start), ["after the secrets"])
        stored = b""
        for path in glob.glob(self.home.db_path + "*"):
            with open(path, "rb") as f:
                stored += f.read()
        page = json.dumps([self.history(), self.app.probe.events(),
                           self.app.probe.run("return document.body.innerHTML;")])
        for secret in secrets:
            for fragment in secret.split("\n"):
                self.assertNotIn(fragment.encode(), stored)
                self.assertNotIn(fragment, page)
                self.assertNotIn(fragment, self.app.stderr())

    def test_get_history_answers_the_history_newest_first(self):
        self.app.capture("for get_history")
        history = self.history()
        rows = self.home.rows()
        self.assertEqual(history, rows)
        for clip in history:
            self.assertEqual(list(clip), CLIP_KEYS)
        self.assertEqual([c["id"] for c in history], sorted((c["id"] for c in history),
                                                            reverse=True))

    def test_copy_to_clipboard_and_recapture(self):
        older = self.app.capture("an older entry")
        self.app.capture("a newer entry")

        # Written exactly as given, blanks and all; captured trimmed.
        text = "  Grüße 🎉 \u00e9\u0301 "
        self.assertIsNone(self.app.probe.invoke("copy_to_clipboard", {"text": text}))
        self.assertEqual(clipboard_text(), text)
        clip = wait_for(lambda: next((c for c in self.app.probe.events()
                                      if c["content"] == text.strip()), None),
                        what="the recapture")
        self.assertEqual(self.home.rows()[0], clip)

        # An older entry copied back comes again as a new clip in front; the
        # older entry stays.
        self.assertIsNone(self.app.probe.invoke("copy_to_clipboard", {"text": older["content"]}))
        again = wait_for(lambda: self.history()[0]["content"] == older["content"]
                         and self.history()[0], what="the older entry in front")
        self.assertGreater(again["id"], older["id"])
        ids = [c["id"] for c in self.history() if c["content"] == older["content"]]
        self.assertEqual(ids, [again["id"], older["id"]])

    def test_argument_errors(self):
        self.app.capture("on the clipboard before the bad calls")
        prefix = "invalid args `text` for command `copy_to_clipboard`: "
        cases = [
            ({}, prefix + "command copy_to_clipboard missing required key text"),
            ({"other": "x"}, prefix + "command copy_to_clipboard missing required key text"),
            ({"text": None}, prefix + "invalid type: null, expected a string"),
            ({"text": 5}, prefix + "invalid type: integer `5`, expected a string"),
            ({"text": True}, prefix + "invalid type: boolean `true`, expected a string"),
            ({"text": ["a"]}, prefix + "invalid type: sequence, expected a string"),
            ({"text": {"a": 1}}, prefix + "invalid type: map, expected a string"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                with self.assertRaises(ProbeError) as raised:
                    self.app.probe.invoke("copy_to_clipboard", args)
                self.assertEqual(raised.exception.value, message)
                # Rejected before the clipboard was touched.
                self.assertEqual(clipboard_text(), "on the clipboard before the bad calls")
        for name in ["Get_history", "get_history ", "copy_to_clip", "clear_history_"]:
            with self.subTest(name=name):
                with self.assertRaises(ProbeError) as raised:
                    self.app.probe.invoke(name)
                self.assertEqual(raised.exception.value, f"Command {name} not found")

    def test_two_large_clips_then_a_small_one_in_one_document(self):
        # Two payloads in pieces in a row: the second must not be joined
        # with what is left of the first. Then one in a single script.
        recipes = [
            large_text_parts("Grüße aus Köln ☕ über 𝄞 Noten ", "🎉"),
            large_text_parts("Ελληνικά και 日本語のテキスト 🎵 ", "😀"),
            [("a small text after the large ones", 1)],
        ]
        texts = [joined(parts) for parts in recipes]

        start = self.newest_id()
        seen_events, seen_items = self.app.probe.run(
            "return [window.__E2E__.events.length, items.length];")
        for number, text in enumerate(texts):
            # Each one is captured before the next one is copied, so that
            # the monitor sees every one.
            copy(text)
            wait_for(lambda: text in self.contents_since(start),
                     what=f"the row of text #{number}")
        rows = [r for r in self.home.rows() if r["id"] > start]
        self.assertEqual([r["content"] for r in rows], texts[::-1])
        self.assertLess(rows[1]["id"], 1000, "the straddlers lie across the cuts")

        small = json.dumps(texts[2])
        wait_for(lambda: self.app.probe.run(
            "const last = window.__E2E__.events.at(-1);"
            f"return last !== undefined && last.payload.content === {small};"),
            what="the small clip at the page")
        # The page rebuilds the texts and compares in place; each clip comes
        # back with its content replaced by the number of the text it equals.
        arrived = self.app.probe.run(f"""
            const texts = {json.dumps(recipes)}.map(
                (parts) => parts.map(([piece, count]) => piece.repeat(count)).join(""));
            const mark = (clip) => {{
                const number = texts.indexOf(clip.content);
                return {{ ...clip, content: number >= 0
                    ? number : `another text of ${{clip.content.length}} code units` }};
            }};
            return {{
                events: window.__E2E__.events.slice({seen_events}).map((e) => mark(e.payload)),
                items: items.slice(0, items.length - {seen_items}).map(mark),
            }};""")
        marked = [dict(row, content=number) for number, row in zip([2, 1, 0], rows)]
        # Each listener had each clip once, whole, in the order copied (the
        # page's items newest first).
        self.assertEqual(arrived["events"], marked[::-1])
        self.assertEqual(arrived["items"], marked)

    def test_z1_clear_history_from_the_page(self):
        self.app.capture("before the clear")
        # The page's own button: it invokes "clear_history" and empties its
        # list when the answer comes.
        self.app.probe.run("document.getElementById('clear').click();")
        wait_for(lambda: self.app.probe.list_texts() == [], what="the list to empty")
        self.assertEqual(self.home.rows(), [])
        self.assertEqual(self.history(), [])
        self.assertIsNone(self.app.probe.invoke("clear_history"))

        # The text still on the clipboard was seen: it does not come back.
        copy_seen_once("before the clear")
        self.app.capture("after the clear")
        self.assertEqual(self.home.contents(), ["after the clear"])
        self.assertEqual([c["content"] for c in self.history()], ["after the clear"])

    def test_z2_keeps_500_rows(self):
        # A table of 800 rows left from earlier runs: the next start loads
        # the 500 with the highest ids, and the next capture trims the table
        # to 500 rows and the history to 500 entries, as it does after the
        # 501st capture of a run.
        self.app.stop()
        kept = len(self.home.rows())
        db = sqlite3.connect(self.home.db_path)
        with db:
            db.executemany(
                "INSERT INTO clips (content, category, cleaned, timestamp) VALUES (?, 'text', NULL, ?)",
                [(f"stored clip {i}", 1700000000 + i) for i in range(800)],
            )
        db.close()
        rows = self.home.rows()
        self.assertEqual(len(rows), kept + 800)
        # Blanks on the clipboard, so that nothing is captured at start.
        copy(" ")

        type(self).app = App(PROGRAM, self.home).wait_ready()
        self.assertEqual(self.history(), rows[:500])
        self.assertEqual(len(self.home.rows()), kept + 800)

        clip = self.app.capture("the capture past the limit")
        rows_after = self.home.rows()
        self.assertEqual(rows_after, [clip] + rows[:499])
        self.assertEqual(self.history(), rows_after)
        self.assertEqual(self.app.probe.list_texts()[:2],
                         ["the capture past the limit", rows[0]["content"]])


if __name__ == "__main__":
    PROGRAM, argv = __import__("e2e_support").program_from_argv(sys.argv)
    unittest.main(argv=argv, verbosity=2)
