"""Signed-in figures for scripts/measure-shell: the program against the local service, with the
demo workspace (timer running and not) and with 10,000 entries in the days in view."""
import json
import os
import re
import shutil
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

DEVSERVER = os.environ["MEASURE_DEVSERVER"]
EMAIL, PASSWORD = "demo@wrenfold.test", "wrenfold-demo"
HIDDEN = float(os.environ.get("MEASURE_HIDDEN_SECONDS", "120"))
PER_DAY = int(os.environ.get("MEASURE_PER_DAY", "2500"))
# Seconds hidden before the wake-ups are counted.
SETTLE = float(os.environ.get("MEASURE_SETTLE_SECONDS", "30"))
# The scene graph reports every frame it renders, stamped in seconds of CLOCK_MONOTONIC.
FRAME_LOG = {"QT_LOGGING_RULES": "qt.scenegraph.time.renderloop=true",
             "QT_MESSAGE_PATTERN": "%{time boot} %{category} %{message}"}


def now_ms():
    return time.clock_gettime(time.CLOCK_MONOTONIC) * 1000


def wait_for(what, check, timeout=60, every=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        answer = check()
        if answer:
            return answer
        time.sleep(every)
    raise RuntimeError("timed out waiting for " + what)


def quiet(*command):
    return subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def start_keyring():
    """A throwaway unlocked keyring on the private session bus holds the session token."""
    out = subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input=b"measure",
                         stdout=subprocess.PIPE, check=True).stdout.decode()
    for line in out.splitlines():
        key, _, value = line.partition("=")
        if value:
            os.environ[key] = value
    wait_for("the keyring", lambda: quiet("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                          "--object-path", "/org/freedesktop/DBus", "--method",
                                          "org.freedesktop.DBus.GetNameOwner", "org.freedesktop.secrets"))


def seeded_data(folder, running, extra_per_day=0):
    """A service database with the demo workspace; the running timer stopped unless `running`, and
    `extra_per_day` more entries on each of the last four days (today included)."""
    path = os.path.join(folder, "service.db")
    with tempfile.TemporaryFile() as log:
        service = subprocess.Popen([DEVSERVER, "--port", "0", "--data", path, "--seed", "demo"], stdout=log,
                                   stderr=subprocess.STDOUT)
        wait_for("the seeded service", lambda: (log.seek(0), b"listening" in log.read())[1])
        service.terminate()
        service.wait(10)
    db = sqlite3.connect(path)
    rows = db.execute("SELECT id, body FROM time_entries WHERE running = 1").fetchall()
    if not running:
        for entry_id, body in rows:
            entry = json.loads(body)
            entry["timerStartedAt"] = None
            db.execute("UPDATE time_entries SET running = 0, body = ? WHERE id = ?", (json.dumps(entry), entry_id))
    if extra_per_day:
        template = json.loads(db.execute("SELECT body FROM time_entries WHERE running = 0").fetchone()[0])
        today = time.time() * 1000
        batch = []
        for day in range(4):
            spent = time.strftime("%Y-%m-%d", time.localtime(time.time() - day * 86400))
            for i in range(extra_per_day):
                n = day * extra_per_day + i
                entry = dict(template, id="0190a1b2-c3d4-7e5f-8a9b-%012d" % n, spentDate=spent,
                             notes="Worked on item %d" % n, accumulatedSeconds=300 + n % 3600, timerStartedAt=None,
                             lockedReason=None, deletedAt=None, version=1, createdAt=int(today) - n * 1000,
                             updatedAt=int(today) - n * 1000)
                batch.append((entry["id"], entry["workspaceId"], entry["userId"], spent, 0, json.dumps(entry)))
        db.executemany("INSERT INTO time_entries (id, workspace_id, user_id, spent_date, running, body) "
                       "VALUES (?, ?, ?, ?, ?, ?)", batch)
    db.commit()
    db.close()
    return path


class Session:
    """The local service on a seeded database, and a private home the program signs in from."""

    def __init__(self, m, data):
        self.m = m
        self.home = tempfile.mkdtemp()
        self.service_log = open(os.path.join(self.home, "service.log"), "w+b")
        self.service = subprocess.Popen([DEVSERVER, "--port", "0", "--data", data], stdout=self.service_log,
                                        stderr=subprocess.STDOUT)
        port = wait_for("the service", self.port)
        self.env = dict(m.private_env(self.home), WRENFOLD_SERVER_URL="http://127.0.0.1:%s" % port, **FRAME_LOG)
        self.proc = None
        self.log = None

    def port(self):
        self.service_log.seek(0)
        text = self.service_log.read().decode(errors="replace")
        return "listening" in text and text.splitlines()[0].strip()

    def launch(self):
        """Starts the program; answers the milliseconds until its tray item registered."""
        self.log = open(os.path.join(self.home, "program-%d.log" % time.monotonic_ns()), "w+")
        start = time.clock_gettime(time.CLOCK_MONOTONIC)
        self.proc = subprocess.Popen([self.m.PROGRAM], env=self.env, stdout=subprocess.DEVNULL, stderr=self.log)
        return (self.m.registered_at(self.proc.pid) - start) * 1000

    def frames(self):
        self.log.flush()
        with open(self.log.name) as f:
            return [float(line.split()[0]) * 1000 for line in f if "Frame rendered" in line]

    def frame_after(self, since_ms, timeout=120):
        return wait_for("a frame", lambda: next((t for t in self.frames() if t >= since_ms), None), timeout) - since_ms

    def second_launch(self):
        """A second launch opens the popover: milliseconds from its start to the first frame."""
        start = now_ms()
        subprocess.run([self.m.PROGRAM], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
        return self.frame_after(start)

    def popover(self):
        return wait_for("the popover", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Wrenfold Timer$"], stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL).stdout.split()[:1], timeout=30)[0].decode()

    def hide(self):
        window = self.popover()
        quiet("xdotool", "windowactivate", "--sync", window)
        quiet("xdotool", "key", "Escape")
        wait_for("the popover to hide", lambda: not quiet("xdotool", "search", "--onlyvisible", "--name",
                                                          "^Wrenfold Timer$"), timeout=20)

    def sign_in(self):
        self.second_launch()
        window = self.popover()
        time.sleep(1)
        quiet("xdotool", "windowactivate", "--sync", window)
        subprocess.run(["xdotool", "type", "--delay", "15", EMAIL], check=True)
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        subprocess.run(["xdotool", "type", "--delay", "15", PASSWORD], check=True)
        subprocess.run(["xdotool", "key", "Return"], check=True)
        wait_for("the sign-in", lambda: quiet("secret-tool", "search", "server", "Wrenfold Timer"), timeout=30)

    def activate(self):
        """Tray Activate (a left click) while hidden: milliseconds to the first frame."""
        from gi.repository import Gio, GLib
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        start = now_ms()
        bus.call_sync("org.kde.StatusNotifierItem-%d-1" % self.proc.pid, "/StatusNotifierItem",
                      "org.kde.StatusNotifierItem", "Activate", GLib.Variant("(ii)", (10, 10)), None,
                      Gio.DBusCallFlags.NONE, 5000, None)
        return self.frame_after(start)

    def stop_program(self):
        if self.proc:
            self.m.stop(self.proc)
            self.proc = None

    def close(self):
        self.stop_program()
        self.service.terminate()
        try:
            self.service.wait(10)
        except subprocess.TimeoutExpired:
            print("the local service did not stop within 10 s; killed", file=sys.stderr)
            self.service.kill()
            self.service.wait()
        self.service_log.close()
        shutil.rmtree(self.home, ignore_errors=True)


def hidden_figures(m, label, running):
    folder = tempfile.mkdtemp()
    s = Session(m, seeded_data(folder, running))
    try:
        s.launch()
        s.sign_in()
        time.sleep(3)  # the day loaded and shown
        s.hide()
        # Past the one-off work of the first half-minute (the update check 20 s after start, the
        # memory given back after hiding), so that the window holds only what repeats.
        time.sleep(SETTLE)
        threads = {}
        print("signed in, %s: wake-ups per minute hidden: %.1f" % (label, m.wakeups_per_minute(s.proc.pid, threads)))
        print("    by thread: " + ", ".join("%s %.1f" % (name, n) for name, n in sorted(threads.items()) if n))
        time.sleep(max(0.0, HIDDEN - m.WINDOW - SETTLE))
        print("signed in, %s: memory hidden %.0f s: %s" % (label, HIDDEN, m.memory_text(s.proc.pid)))
        if not running:
            second, warm = [], []
            for _ in range(5):
                second.append(s.second_launch())
                s.hide()
                time.sleep(1)
                warm.append(s.activate())
                s.hide()
                time.sleep(1)
            print("signed in: second launch -> first frame: median %.1f ms (runs: %s)"
                  % (statistics.median(second), ", ".join("%.1f" % v for v in second)))
            print("signed in: tray Activate -> first frame, warm: median %.1f ms (runs: %s)"
                  % (statistics.median(warm), ", ".join("%.1f" % v for v in warm)))
    finally:
        s.close()
        shutil.rmtree(folder, ignore_errors=True)


def large_day(m, per_day=PER_DAY, runs=3):
    folder = tempfile.mkdtemp()
    s = Session(m, seeded_data(folder, False, per_day))
    try:
        s.launch()
        s.sign_in()
        # Until the days in view have loaded into the local copy the next start restores.
        time.sleep(10)
        s.stop_program()
        shows, memories = [], []
        for _ in range(runs):
            s.launch()
            shows.append(s.second_launch())
            s.hide()
            time.sleep(2)
            memories.append(m.memory_split(s.proc.pid))
            s.stop_program()
        print("%d entries (%d a day): launch -> first frame of the popover: median %.0f ms (runs: %s)"
              % (4 * per_day, per_day, statistics.median(shows), ", ".join("%.0f" % v for v in shows)))
        print("%d entries: RSS after showing and hiding: median %.1f MiB, anonymous %.1f (runs: %s)"
              % (4 * per_day, statistics.median(v[0] for v in memories), statistics.median(v[2] for v in memories),
                 ", ".join("%.1f" % v[0] for v in memories)))
    finally:
        s.close()
        shutil.rmtree(folder, ignore_errors=True)


def main(m):
    hidden_figures(m, "timer running", True)
    hidden_figures(m, "no timer", False)
    large_day(m)
