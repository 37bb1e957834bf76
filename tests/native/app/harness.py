"""Drives the real program for the window tests and the start-up benchmark.

Each Sandbox has its own HOME, XDG folders and runtime folder, and a copy of
the executable in a folder of its own, so that it finds no service folder
and its single-instance guard meets no other test. The page is reached
through WebKit's WebDriver (the program allows automation only in test
builds and only with QUILLASTRO_AUTOMATION=1); windows through X11.
"""
import ctypes
import json
import os
import shutil
import socket
import stat
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

PROJECT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
SERVICE_PORT = 8000


def read_text(path):
    """The file's text, or None while it does not exist."""
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, timeout, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


class Sandbox:
    def __init__(self, exe, **env):
        self.root = tempfile.mkdtemp(prefix="qaw.")
        for d in ("home", "data", "config", "cache", "run", "bin", "tmp"):
            os.mkdir(os.path.join(self.root, d))
        os.chmod(os.path.join(self.root, "run"), 0o700)
        self.exe = os.path.join(self.root, "bin", "quillastro")
        shutil.copy2(exe, self.exe)
        self.env = dict(os.environ)
        self.env.update(
            HOME=self.path("home"), XDG_DATA_HOME=self.path("data"), XDG_CONFIG_HOME=self.path("config"),
            XDG_CACHE_HOME=self.path("cache"), XDG_RUNTIME_DIR=self.path("run"), TMPDIR=self.path("tmp"))
        self.env.update(env)
        self.driver = None
        self.session = None

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def log_dir(self):
        return self.path("data", "com.quillastro.app", "logs")

    def link_project_service(self):
        """Places the project's service folder beside the executable copy,
        the first place the supervisor looks."""
        os.symlink(os.path.join(PROJECT, "backend"), self.path("bin", "backend"))

    # ---- plain launches -------------------------------------------------

    def run(self, *args, timeout=30):
        return subprocess.run([self.exe, *args], env=self.env, cwd=self.root, capture_output=True, text=True,
                              timeout=timeout)

    def spawn(self, *args):
        return subprocess.Popen([self.exe, *args], env=self.env, cwd=self.root, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    # ---- launch under WebDriver -----------------------------------------

    def start_with_webdriver(self, *args):
        """Starts the program through a wrapper that records its start time,
        exit code and standard error; returns once the session holds the page."""
        wrapper = self.path("bin", "run-wrapper")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\n'
                    f'date +%s%N > "{self.path("started")}"\n'
                    f'"{self.exe}" "$@" 2>>"{self.path("stderr")}"\n'
                    f'echo $? > "{self.path("rc.tmp")}" && mv "{self.path("rc.tmp")}" "{self.path("rc")}"\n')
        os.chmod(wrapper, os.stat(wrapper).st_mode | stat.S_IEXEC)
        # A launch after an earlier one in the same sandbox.
        self.end_webdriver()
        for stale in ("rc", "started"):
            if os.path.exists(self.path(stale)):
                os.remove(self.path(stale))
        env = dict(self.env, QUILLASTRO_AUTOMATION="1")
        port = free_port()
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=env, cwd=self.root,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.base = f"http://127.0.0.1:{port}"
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": wrapper, "args": list(args)}}}}
        reply = wait_for(lambda: self._try_post("/session", caps), 20, 0.1)
        if not reply:
            raise RuntimeError("no WebDriver session")
        self.session = reply["value"]["sessionId"]
        self.wait_page()

    def _try_post(self, path, body):
        try:
            return self.wd("POST", path, body, timeout=30)
        except (urllib.error.URLError, ConnectionError):
            return None

    def wd(self, method, path, body=None, timeout=30):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read())
        except urllib.error.HTTPError as e:
            raise RuntimeError(f"WebDriver {path}: {e.read()[:500]!r}") from None

    def script(self, source, *args, asynchronous=False):
        kind = "async" if asynchronous else "sync"
        reply = self.wd("POST", f"/session/{self.session}/execute/{kind}", {"script": source, "args": list(args)})
        return reply["value"]

    def invoke(self, command, args=None):
        """Calls a command through the page's bridge: {"ok": value} or {"err": text}."""
        return self.script(
            "const done = arguments[arguments.length - 1];"
            "window.__QUILLASTRO_BRIDGE__.invoke(arguments[0], arguments[1])"
            ".then(v => done({ok: v === undefined ? null : v}), e => done({err: String(e)}));",
            command, args or {}, asynchronous=True)

    def listen(self, event, sink):
        """Collects the payloads of `event` into window[sink]."""
        return self.script(
            "const done = arguments[arguments.length - 1];"
            "window[arguments[1]] = [];"
            "const b = window.__QUILLASTRO_BRIDGE__;"
            "const h = b.transformCallback(m => window[arguments[1]].push(m.payload));"
            "b.invoke('plugin:event|listen', {event: arguments[0], target: {kind: 'Any'}, handler: h})"
            ".then(id => done(id), e => done(String(e)));",
            event, sink, asynchronous=True)

    def reload(self):
        """Reloads the page through WebDriver, which waits for the new document (a script's
        location.reload() returns before the old document unloads, so a wait could see it)."""
        self.wd("POST", f"/session/{self.session}/refresh", {})
        self.wait_page()

    def wait_page(self):
        ok = wait_for(lambda: self.script("return document.readyState !== 'loading' && location.href"), 20)
        if not ok:
            raise RuntimeError("page did not load")

    def exit_code(self, timeout):
        path = self.path("rc")
        if not wait_for(lambda: os.path.exists(path), timeout, 0.01):
            return None
        with open(path) as f:
            return int(f.read())

    def stderr(self):
        return read_text(self.path("stderr")) or ""

    def element(self, css):
        """The WebDriver id of the first element matching `css`."""
        reply = self.wd("POST", f"/session/{self.session}/element", {"using": "css selector", "value": css})
        return next(iter(reply["value"].values()))

    def click(self, css):
        self.wd("POST", f"/session/{self.session}/element/{self.element(css)}/click", {})

    def click_xpath(self, xpath):
        """Clicks, as the driver's user would, the first element matching the XPath."""
        reply = self.wd("POST", f"/session/{self.session}/element", {"using": "xpath", "value": xpath})
        self.wd("POST", f"/session/{self.session}/element/{next(iter(reply['value'].values()))}/click", {})

    def click_button_named(self, name, within="//*"):
        """Clicks the button whose visible text is `name`, inside what the XPath `within` finds."""
        literal = "'" + name + "'" if "'" not in name else '"' + name + '"'
        self.click_xpath(f"{within}//button[normalize-space(.)={literal}]")

    def press(self, css, timeout=30):
        """Clicks the button once it is enabled, from the page: a driver's click lands where the button was,
        and misses it while the page still scrolls. False when it stayed missing or disabled."""
        return bool(wait_for(lambda: self.script(
            "const b = document.querySelector(arguments[0]); if (!b || b.disabled) return false; b.click(); return true",
            css), timeout, 0.02))

    def type_into(self, css, text):
        """Types `text` as key presses into the element."""
        self.wd("POST", f"/session/{self.session}/element/{self.element(css)}/value", {"text": text})

    def close_main_window(self, timeout=10):
        """Asks for the close as the window manager would; the exit code, or None."""
        x = X11()
        x.request_close(x.main_window(self))
        return self.exit_code(timeout)

    def end_webdriver(self):
        if self.driver:
            self.driver.terminate()
            try:
                self.driver.wait(5)
            except subprocess.TimeoutExpired:
                self.driver.kill()
            self.driver = None

    def close(self):
        self.end_webdriver()
        # A program still running under the wrapper is ended by its guard's path.
        for pid in program_pids(self.exe):
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.root, ignore_errors=True)


def program_pids(exe):
    """Processes running this sandbox's copy of the executable."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/exe") == exe:
                    pids.append(int(entry))
            except OSError:
                pass
    return pids


def http_get(url, timeout=2):
    """(status, body) of a GET, or None when nothing answers."""
    try:
        with urllib.request.urlopen(url, timeout=timeout) as r:
            return r.status, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()
    except (urllib.error.URLError, ConnectionError, socket.timeout):
        return None


def descendants(pid):
    """Live processes below `pid` (zombies left out)."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if fields[0] != "Z":
                children.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def alive(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def port_listeners(port):
    """Processes holding a listening TCP socket on `port`."""
    inodes = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        for line in (read_text(table) or "").splitlines()[1:]:
            cols = line.split()
            if int(cols[1].rsplit(":", 1)[1], 16) == port and cols[3] == "0A":  # LISTEN
                inodes.add(cols[9])
    pids = set()
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                for fd in os.listdir(f"/proc/{entry}/fd"):
                    link = os.readlink(f"/proc/{entry}/fd/{fd}")
                    if link.startswith("socket:[") and link[8:-1] in inodes:
                        pids.add(int(entry))
            except OSError:
                pass
    return inodes, pids


# ---- X11, through the system's libX11 -----------------------------------------

class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _XSelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class _XSelectionUnion(ctypes.Union):
    _fields_ = [("xselection", _XSelectionEvent), ("pad", ctypes.c_long * 24)]


_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)

IS_VIEWABLE = 2
SELECTION_NOTIFY = 31
XK_RETURN = 0xFF0D


class X11:
    def __init__(self):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XWindowAttributes)]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XGetTransientForHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)]
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XConvertSelection.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                        ctypes.c_ulong, ctypes.c_ulong]
        x.XCheckTypedWindowEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_void_p]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
            ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        self.x = x
        # Windows come and go while they are listed: a vanished one is skipped, not fatal.
        self._ignore_errors = _X_ERROR_HANDLER(lambda display, event: 0)
        x.XSetErrorHandler(self._ignore_errors)
        self.dpy = x.XOpenDisplay(None)
        if not self.dpy:
            raise RuntimeError("no X display")
        self.root = x.XDefaultRootWindow(self.dpy)

    def windows_named(self, title):
        return [w for w, name in self.top_windows() if name == title]

    def top_windows(self):
        """(window, title) of every top-level window that has a title."""
        root_ret, parent, children, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        self.x.XQueryTree(self.dpy, self.root, ctypes.byref(root_ret), ctypes.byref(parent), ctypes.byref(children),
                          ctypes.byref(n))
        found = []
        for i in range(n.value):
            name = ctypes.c_char_p()
            if self.x.XFetchName(self.dpy, children[i], ctypes.byref(name)) and name.value is not None:
                found.append((children[i], name.value.decode(errors="replace")))
        if children:
            self.x.XFree(children)
        return found

    def dialogs_of(self, main):
        """(window, title) of the shown windows that belong to `main` (its dialogs)."""
        owner = ctypes.c_ulong()
        return [(w, title) for w, title in self.top_windows()
                if self.map_state(w) == IS_VIEWABLE
                and self.x.XGetTransientForHint(self.dpy, w, ctypes.byref(owner)) and owner.value == main]

    def press_return(self, win):
        """Gives `win` the keyboard focus and presses Return there, as a user would (XTest)."""
        xtst = ctypes.CDLL("libXtst.so.6")
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x.XSetInputFocus(self.dpy, win, 1, 0)
        self.x.XSync(self.dpy, 0)
        # The toolkit takes the focus change before the key arrives.
        time.sleep(0.3)
        code = self.x.XKeysymToKeycode(self.dpy, XK_RETURN)
        xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x.XSync(self.dpy, 0)

    def clipboard_text(self, timeout=5):
        """The CLIPBOARD selection as UTF-8 text, asked of its owner; None when nobody answers."""
        x = self.x
        win = x.XCreateSimpleWindow(self.dpy, self.root, 0, 0, 1, 1, 0, 0, 0)
        atom = lambda name: x.XInternAtom(self.dpy, name, 0)
        prop = atom(b"QA_CLIPBOARD")
        x.XConvertSelection(self.dpy, atom(b"CLIPBOARD"), atom(b"UTF8_STRING"), prop, win, 0)
        x.XSync(self.dpy, 0)
        event = _XSelectionUnion()
        text = None
        if wait_for(lambda: x.XCheckTypedWindowEvent(self.dpy, win, SELECTION_NOTIFY, ctypes.byref(event)), timeout,
                    0.02) and event.xselection.property:
            typ, fmt, n, after, data = (ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(),
                                        ctypes.c_void_p())
            x.XGetWindowProperty(self.dpy, win, prop, 0, 1 << 24, 1, 0, ctypes.byref(typ), ctypes.byref(fmt),
                                 ctypes.byref(n), ctypes.byref(after), ctypes.byref(data))
            if data:
                text = ctypes.string_at(data, n.value).decode("utf-8", "replace")
                x.XFree(data)
        x.XDestroyWindow(self.dpy, win)
        return text

    def pid_of(self, win):
        atom = self.x.XInternAtom(self.dpy, b"_NET_WM_PID", 0)
        typ, fmt, n, after, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self.x.XGetWindowProperty(self.dpy, win, atom, 0, 1, 0, 0, ctypes.byref(typ), ctypes.byref(fmt),
                                     ctypes.byref(n), ctypes.byref(after), ctypes.byref(data)) != 0 or not data:
            return None
        pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if n.value else None
        self.x.XFree(data)
        return pid

    def main_window(self, sandbox):
        """The window titled "Quillastro" of this sandbox's program."""
        pids = set(program_pids(sandbox.exe))
        wins = [w for w in self.windows_named("Quillastro") if self.pid_of(w) in pids]
        if len(wins) != 1:
            raise RuntimeError(f"expected one main window, found {len(wins)}")
        return wins[0]

    def map_state(self, win):
        attrs = _XWindowAttributes()
        self.x.XGetWindowAttributes(self.dpy, win, ctypes.byref(attrs))
        return attrs.map_state

    def unmap(self, win):
        self.x.XUnmapWindow(self.dpy, win)
        self.x.XSetInputFocus(self.dpy, self.root, 1, 0)
        self.x.XSync(self.dpy, 0)

    def focus(self):
        win, revert = ctypes.c_ulong(), ctypes.c_int()
        self.x.XGetInputFocus(self.dpy, ctypes.byref(win), ctypes.byref(revert))
        return win.value

    def request_close(self, win):
        """What a window manager sends when the user clicks the close button."""
        ev = _XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = win
        ev.xclient.message_type = self.x.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.data[0] = self.x.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        ev.xclient.data[1] = 0  # CurrentTime
        self.x.XSendEvent(self.dpy, win, 0, 0, ctypes.byref(ev))
        self.x.XSync(self.dpy, 0)
