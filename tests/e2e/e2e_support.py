"""What the end-to-end tests need to run the real program and look at it.

Every test program runs inside tests/support/with-x11-session (a private
Xvfb and session bus). Nothing here sleeps and hopes: every wait polls for a
condition until a generous deadline, since the tests run beside others on a
loaded machine.

- Probe: the HTTP end of the page probe (tests/e2e/probe.js). The page long
  polls it for JavaScript snippets and posts their results back.
- Watcher: stands in as org.kde.StatusNotifierWatcher on the session bus, so
  that the program registers its tray item with it; reads the item and its
  menu and clicks menu entries the way a tray host does.
- App: one start of verrantel_e2e with its own HOME and XDG directories, its
  standard error collected in a file.
- Clipboard, keys, windows: xclip, xdotool, python3-xlib.
"""

import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
from Xlib import X, XK, display, error, protocol  # noqa: E402

# A start of the program (GTK, a WebKit web process, the page) on a machine
# that runs other tests beside it can take a while.
START_TIMEOUT = 90.0
TIMEOUT = 30.0

IDENTIFIER = "com.verrantel.app"
TITLE = "Verrantel"


def wait_for(condition, timeout=TIMEOUT, interval=0.05, what="the condition"):
    """Polls `condition` until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def program_from_argv(argv):
    """Takes "--program PATH" out of argv; returns (path, the rest)."""
    rest = list(argv)
    if "--program" not in rest:
        raise SystemExit("usage: test_*.py --program <verrantel_e2e> [unittest options]")
    at = rest.index("--program")
    path = rest[at + 1]
    del rest[at : at + 2]
    return path, rest


# --------------------------------------------------------------------- probe


class ProbeError(Exception):
    """A snippet threw in the page; `value` is what it threw."""

    def __init__(self, value):
        super().__init__(repr(value))
        self.value = value


class Probe:
    """The harness end of the page probe: an HTTP server on 127.0.0.1."""

    POLL_SECONDS = 10.0

    def __init__(self):
        self._lock = threading.Condition()
        self._jobs = []  # (id, code) not yet handed out
        self._results = {}  # id -> result object
        self._next_id = 1
        self.loads = []  # the hello of every page load, in order
        probe = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = json.loads(self.rfile.read(length) or b"null")
                if self.path == "/hello":
                    answer = probe._hello(body)
                elif self.path == "/next":
                    answer = probe._next(body)
                else:
                    self.send_error(404)
                    return
                data = json.dumps(answer).encode()
                try:
                    self.send_response(200)
                    self.send_header("Content-Type", "application/json")
                    self.send_header("Access-Control-Allow-Origin", "*")
                    self.send_header("Content-Length", str(len(data)))
                    self.end_headers()
                    self.wfile.write(data)
                except OSError:
                    pass  # the page went away (the program ended)

        self._server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self._server.server_address[1]}"

    def close(self):
        self._server.shutdown()
        self._server.server_close()

    def _hello(self, body):
        with self._lock:
            self.loads.append(body)
            self._lock.notify_all()
        return {}

    def _next(self, body):
        deadline = time.monotonic() + self.POLL_SECONDS
        with self._lock:
            result = body.get("result") if body else None
            if result:
                self._results[result["id"]] = result
                self._lock.notify_all()
            # Jobs go to the newest document only: an older one that still
            # polls is about to go away with the job.
            load_id = body.get("loadId") if body else None
            while not (self._jobs and self.loads and self.loads[-1].get("loadId") == load_id):
                left = deadline - time.monotonic()
                if left <= 0:
                    return {"id": 0}
                self._lock.wait(left)
            job_id, code = self._jobs.pop(0)
            return {"id": job_id, "code": code}

    def send(self, code):
        """Hands `code` to the page without waiting for its result: for a
        snippet after which the page may not answer (it reloads)."""
        with self._lock:
            self._jobs.append((self._next_id, code))
            self._next_id += 1
            self._lock.notify_all()

    def run(self, code, timeout=TIMEOUT):
        """Runs `code` as the body of an async function in the page and
        returns its value; raises ProbeError with what it threw."""
        with self._lock:
            job_id = self._next_id
            self._next_id += 1
            self._jobs.append((job_id, code))
            self._lock.notify_all()
            if not self._lock.wait_for(lambda: job_id in self._results, timeout):
                raise AssertionError(f"the page did not answer within {timeout:.0f} s: {code}")
            result = self._results.pop(job_id)
        if not result["ok"]:
            raise ProbeError(result["error"])
        return result["value"]

    def invoke(self, command, args=None):
        """Invokes a command through the page's bridge; its value, or
        ProbeError with the rejection's value."""
        call = json.dumps(command) + ("" if args is None else ", " + json.dumps(args))
        return self.run(f"return await window.__VERRANTEL__.core.invoke({call});")

    def events(self):
        """The payloads of the "clipboard-new" events the page received."""
        return [e["payload"] for e in self.run("return window.__E2E__.events;")]

    def event_contents(self):
        return [clip["content"] for clip in self.events()]

    def list_texts(self):
        """The contents of the entries the page's list shows, top first."""
        return self.run(
            "return [...document.querySelectorAll('#list .entry .content')]"
            ".map((e) => e.textContent);"
        )


# ------------------------------------------------------------------- watcher

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>"""

ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"


class TrayItem:
    """A registered StatusNotifierItem: its bus name and object path."""

    def __init__(self, watcher, bus_name, path):
        self._bus = watcher.bus
        self.bus_name = bus_name
        self.path = path

    def _call(self, path, interface, method, args, reply_type):
        return self._bus.call_sync(
            self.bus_name, path, interface, method, args,
            GLib.VariantType(reply_type), Gio.DBusCallFlags.NONE, 10000, None,
        ).unpack()

    def prop(self, name):
        return self._call(
            self.path, "org.freedesktop.DBus.Properties", "Get",
            GLib.Variant("(ss)", (ITEM_INTERFACE, name)), "(v)",
        )[0]

    def menu(self):
        """The menu's entries as (dbusmenu id, label) pairs, in order."""
        _, (_, _, children) = self._call(
            self.prop("Menu"), MENU_INTERFACE, "GetLayout",
            GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))",
        )
        return [(child[0], child[1].get("label", "")) for child in children]

    def labels(self):
        return [label for _, label in self.menu()]

    def click(self, label):
        """Sends "clicked" for the entry with this label, as a host does."""
        ids = [entry_id for entry_id, text in self.menu() if text == label]
        if len(ids) != 1:
            raise AssertionError(f"the tray menu has no single entry {label!r}: {self.labels()}")
        self._call(
            self.prop("Menu"), MENU_INTERFACE, "Event",
            GLib.Variant("(isvu)", (ids[0], "clicked", GLib.Variant("i", 0), 0)), "()",
        )

    def on_bus(self):
        return self._bus.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", GLib.Variant("(s)", (self.bus_name,)),
            GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, 10000, None,
        ).unpack()[0]


class Watcher:
    """org.kde.StatusNotifierWatcher on the session bus, served by a GLib
    main loop on a thread of its own."""

    def __init__(self):
        self._lock = threading.Lock()
        self._items = []  # (bus name, path)
        address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
        self.bus = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None,
        )
        self._context = GLib.MainContext.new()
        self._loop = GLib.MainLoop.new(self._context, False)
        ready = threading.Event()
        self._thread = threading.Thread(target=self._serve, args=(ready,), daemon=True)
        self._thread.start()
        if not ready.wait(TIMEOUT):
            raise AssertionError("the watcher did not start")
        owned = self.bus.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", GLib.Variant("(su)", ("org.kde.StatusNotifierWatcher", 0)),
            GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 10000, None,
        ).unpack()[0]
        if owned != 1:  # DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
            raise AssertionError("cannot own org.kde.StatusNotifierWatcher")

    def _serve(self, ready):
        self._context.push_thread_default()
        node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
        self._registration = self.bus.register_object(
            "/StatusNotifierWatcher", node.interfaces[0], self._on_call, self._on_get, None
        )
        ready.set()
        self._loop.run()
        self.bus.unregister_object(self._registration)
        self._context.pop_thread_default()

    def _on_call(self, connection, sender, path, interface, method, args, invocation):
        if method == "RegisterStatusNotifierItem":
            (arg,) = args.unpack()
            # The argument is the item's object path on the sender's
            # connection, or its bus name at the standard path.
            item = (sender, arg) if arg.startswith("/") else (arg, "/StatusNotifierItem")
            with self._lock:
                self._items.append(item)
        invocation.return_value(None)

    def _on_get(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            with self._lock:
                return GLib.Variant("as", [b + p for b, p in self._items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def items(self):
        with self._lock:
            return [TrayItem(self, b, p) for b, p in self._items]

    def wait_item(self, count=1, timeout=START_TIMEOUT):
        """The `count`th item that registered."""
        return wait_for(
            lambda: len(self.items()) >= count and self.items()[count - 1],
            timeout, what=f"tray item #{count} to register",
        )

    def close(self):
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, lambda: self._loop.quit())
        self._thread.join(TIMEOUT)
        self.bus.close_sync(None)


# ----------------------------------------------------------------- clipboard


def copy(text):
    """Puts the text on the clipboard with xclip (which stays in the
    background as its owner until another client takes the clipboard)."""
    subprocess.run(
        ["xclip", "-selection", "clipboard", "-in"],
        input=text.encode(), check=True, timeout=TIMEOUT,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
    )


def prose(size, start="a large copy "):
    """A text of `size` bytes (ASCII) as a large copy from a document is:
    `start`, then words on one line with no line break, ending in a full stop
    so that trimming leaves all of it."""
    return (start + "of some words " * (size // 14 + 1))[: size - 1] + "."


def start_copy(text):
    """Puts a text of any size on the clipboard with an xclip started in the
    background (it stays as the clipboard's owner), which reads the text from
    a temporary file, so that nothing waits for it to take in the text.
    Returns the time (time.time()) just before xclip was started."""
    with tempfile.TemporaryFile() as f:
        f.write(text.encode())
        f.seek(0)
        started = time.time()
        subprocess.Popen(["xclip", "-selection", "clipboard", "-in"], stdin=f,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return started


def copy_seen_once(text):
    """Puts the text on the clipboard with an xclip that answers one
    request and then ends, and waits until it has answered: the program's
    clipboard monitor (the one reader in the session) has then read the text
    in a poll. The clipboard has no owner afterwards."""
    subprocess.run(
        ["xclip", "-selection", "clipboard", "-in", "-loops", "1", "-quiet"],
        input=text.encode(), check=True, timeout=TIMEOUT,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
    )


def clipboard_text():
    """The clipboard's text as UTF-8, or None when it has none."""
    done = subprocess.run(
        ["xclip", "-selection", "clipboard", "-out", "-target", "UTF8_STRING"],
        capture_output=True, timeout=TIMEOUT,
    )
    return done.stdout.decode() if done.returncode == 0 else None


# ------------------------------------------------------------- X11 windows


def press(keys):
    subprocess.run(["xdotool", "key", keys], check=True, timeout=TIMEOUT)


class Screen:
    """A connection to the X server, for what xdotool does not do."""

    def __init__(self):
        self.display = display.Display()
        self.root = self.display.screen().root

    def close(self):
        self.display.close()

    def _windows_named(self, title):
        found = []

        net_wm_name = self.display.intern_atom("_NET_WM_NAME")
        utf8_string = self.display.intern_atom("UTF8_STRING")

        def walk(window):
            # Windows of other clients (xclip's) come and go meanwhile.
            try:
                children = window.query_tree().children
            except error.BadWindow:
                return
            for child in children:
                try:
                    name = child.get_full_property(net_wm_name, utf8_string)
                except error.BadWindow:
                    continue
                if name is not None and name.value.decode() == title:
                    found.append(child)
                walk(child)

        walk(self.root)
        return found

    def find_window(self, title=TITLE, pid=None):
        """The top-level window with this title (and process id, if given)."""
        for window in self._windows_named(title):
            if pid is None or self.pid_of(window) == pid:
                return window
        return None

    def pid_of(self, window):
        try:
            prop = window.get_full_property(
                self.display.intern_atom("_NET_WM_PID"), X.AnyPropertyType
            )
        except error.BadWindow:
            return None
        return prop.value[0] if prop is not None else None

    def is_mapped(self, window):
        return window.get_attributes().map_state == X.IsViewable

    def size(self, window):
        geometry = window.get_geometry()
        return geometry.width, geometry.height

    def send_close_request(self, window):
        """Sends WM_DELETE_WINDOW as a window manager does for a click on
        the close button (there is no window manager under Xvfb)."""
        wm_protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(
            window=window, client_type=wm_protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])
        )
        window.send_event(event, event_mask=X.NoEventMask)
        self.display.sync()

    def grab_toggle_shortcut(self):
        """Grabs Ctrl+Shift+V on the root window for this client; raises
        when another client holds it already."""
        keycode = self.display.keysym_to_keycode(XK.string_to_keysym("v"))
        failed = []
        self.root.grab_key(
            keycode, X.ControlMask | X.ShiftMask, True, X.GrabModeAsync, X.GrabModeAsync,
            onerror=lambda err, *rest: failed.append(err) or True,
        )
        self.display.sync()
        if failed:
            raise AssertionError(f"cannot grab Ctrl+Shift+V: {failed[0]}")

    def record_window_creation(self):
        """Starts recording top-level windows as they are created and
        mapped; see created_windows()."""
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()

    def created_windows(self):
        """(width, height, mapped) of each top-level window created since
        record_window_creation()."""
        windows = {}
        self.display.sync()  # every event sent so far is read
        while self.display.pending_events():
            event = self.display.next_event()
            if event.type == X.CreateNotify:
                windows[event.window.id] = [event.width, event.height, False]
            elif event.type == X.MapNotify and event.window.id in windows:
                windows[event.window.id][2] = True
        return [tuple(w) for w in windows.values()]


# ----------------------------------------------------------------- the app


class Home:
    """A private HOME with its XDG directories; history.db lands in
    data_dir."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="verrantel-e2e-")
        self.env = {
            "HOME": self.root,
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "XDG_STATE_HOME": os.path.join(self.root, "state"),
        }
        self.data_dir = os.path.join(self.env["XDG_DATA_HOME"], IDENTIFIER)
        self.db_path = os.path.join(self.data_dir, "history.db")

    def make_history(self, rows):
        """Creates the data folder and a history.db whose table `clips` holds
        `rows`, each (content, category, cleaned, timestamp), with ids in
        the order given, as the program would have stored them."""
        os.makedirs(self.data_dir, exist_ok=True)
        db = sqlite3.connect(self.db_path)
        try:
            with db:
                db.execute(
                    "CREATE TABLE clips (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                    " content TEXT NOT NULL, category TEXT NOT NULL, cleaned TEXT,"
                    " timestamp INTEGER NOT NULL)"
                )
                db.executemany(
                    "INSERT INTO clips (content, category, cleaned, timestamp)"
                    " VALUES (?, ?, ?, ?)",
                    rows,
                )
        finally:
            db.close()

    def rows(self):
        """The rows of `clips`, highest id first, as dicts."""
        db = sqlite3.connect(f"file:{self.db_path}?mode=ro", uri=True, timeout=10)
        try:
            db.row_factory = sqlite3.Row
            return [
                dict(row)
                for row in db.execute(
                    "SELECT id, content, category, cleaned, timestamp FROM clips ORDER BY id DESC"
                )
            ]
        finally:
            db.close()

    def contents(self):
        return [row["content"] for row in self.rows()]

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class App:
    """One start of verrantel_e2e in `home`, with its own probe server."""

    def __init__(self, program, home):
        self.home = home
        self.probe = Probe()
        self._stderr_file = tempfile.NamedTemporaryFile(prefix="verrantel-stderr-", delete=False)
        env = dict(os.environ)
        env.update(home.env)
        env["VERRANTEL_E2E_HARNESS"] = self.probe.url
        self.started_at = time.time()
        self.process = subprocess.Popen(
            [program], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=self._stderr_file,
        )

    @property
    def pid(self):
        return self.process.pid

    def stderr(self):
        with open(self._stderr_file.name, "rb") as f:
            return f.read().decode(errors="replace")

    # A diagnostic of GLib's log facility, which libraries (not the program)
    # write: "(verrantel_e2e:123): Domain-CRITICAL **: 06:49:11.951: ...".
    _LIBRARY_LOG_LINE = re.compile(r"^\(verrantel_e2e:\d+\): [\w-]+-[A-Z]+ \*\*: ")

    def messages(self):
        """The lines that the program itself wrote to standard error: its
        standard error without GLib's log lines and blank lines."""
        return [
            line for line in self.stderr().splitlines()
            if line.strip() and not self._LIBRARY_LOG_LINE.match(line)
        ]

    def wait_ready(self):
        """Waits until the page has loaded and the probe is connected."""
        deadline = time.monotonic() + START_TIMEOUT
        while not self.probe.loads:
            if self.process.poll() is not None:
                raise AssertionError(
                    f"the program ended with status {self.process.returncode}:\n{self.stderr()}"
                )
            if time.monotonic() > deadline:
                raise AssertionError("the page never connected to the probe")
            time.sleep(0.05)
        return self

    def wait_exit(self, timeout=START_TIMEOUT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end within {timeout:.0f} s") from None

    def capture(self, text, timeout=TIMEOUT):
        """Copies the text and waits for the "clipboard-new" event that
        carries it (trimmed) to reach the page; returns the event's clip."""
        expected = text.strip()
        before = len(self.probe.events())
        copy(text)

        def arrived():
            events = self.probe.events()[before:]
            return next((clip for clip in events if clip["content"] == expected), None)

        return wait_for(arrived, timeout, interval=0.1, what=f"the capture of {expected!r}")

    def running(self):
        return self.process.poll() is None

    def _family(self):
        """The ids of the processes that carry this start's harness address
        in their environment: the program and the WebKit processes it
        started, also once the program itself has ended."""
        marker = f"VERRANTEL_E2E_HARNESS={self.probe.url}".encode()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if marker in f.read().split(b"\0"):
                        found.append(int(entry))
            except OSError:
                continue
        return found

    def stop(self):
        """Ends the process (by its id) if it still runs, waits until the
        processes it started have ended too (they would write to HOME
        after it was removed), and cleans up."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        try:
            wait_for(lambda: not self._family(), 15, what="the program's WebKit processes to end")
        except AssertionError:
            for pid in self._family():
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            wait_for(lambda: not self._family(), 15, what="the program's processes to be killed")
        self.probe.close()
        os.unlink(self._stderr_file.name)
