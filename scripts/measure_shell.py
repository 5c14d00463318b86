"""The measuring half of scripts/measure-shell; runs inside the headless session."""
import glob
import sys
import json
import os
import statistics
import subprocess
import tempfile
import time

PROGRAM = os.environ["MEASURE_PROGRAM"]
DRIVER = os.environ["MEASURE_DRIVER"]
LOG = os.environ["WRENFOLD_WATCHER_LOG"]
WINDOW = float(os.environ.get("MEASURE_SECONDS", "60"))


def private_env(home):
    env = dict(os.environ)
    for key, sub in (("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"), ("XDG_RUNTIME_DIR", "runtime"),
                     ("XDG_CACHE_HOME", "cache")):
        path = os.path.join(home, sub)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[key] = path
    env.update(HOME=home, QT_QPA_PLATFORM="xcb")
    env.pop("QT_QUICK_BACKEND", None)  # the program's own choice is what ships
    return env


def registered_at(pid, timeout=20):
    wanted = "registered org.kde.StatusNotifierItem-%d-1" % pid
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(LOG) as f:
            for line in f:
                if line.rstrip().endswith(wanted + "/StatusNotifierItem"):
                    return float(line.split()[0])
        time.sleep(0.002)
    raise RuntimeError("the tray item of %d never registered" % pid)


def switches(pid):
    """Context switches so far, by thread id."""
    counts = {}
    for status in glob.glob("/proc/%d/task/*/status" % pid):
        try:
            with open(status) as f:
                counts[status] = sum(int(line.split()[1]) for line in f
                                     if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
        except FileNotFoundError:
            pass
    return counts


def memory_split(pid):
    """RSS, PSS, and the RSS's anonymous and file-backed parts, in MiB."""
    rss = pss = anon = files = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
            elif line.startswith("RssAnon:"):
                anon = int(line.split()[1])
            elif line.startswith(("RssFile:", "RssShmem:")):
                files += int(line.split()[1])
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith("Pss:"):
                pss = int(line.split()[1])
    return rss / 1024, pss / 1024, anon / 1024, files / 1024


def memory_text(pid):
    """RSS with its anonymous part (the heap, ours to shrink) and its file-backed part (library
    code and data, shared with every other Qt program), then PSS."""
    rss, pss, anon, files = memory_split(pid)
    return "RSS %.1f MiB (anonymous %.1f, files %.1f), PSS %.1f MiB" % (rss, anon, files, pss)


def thread_name(status_path):
    try:
        with open(os.path.join(os.path.dirname(status_path), "comm")) as f:
            return f.read().strip()
    except FileNotFoundError:
        return "?"


def wakeups_per_minute(pid, by_thread=None):
    """Wake-ups per minute of the whole process; `by_thread`, a dict, receives each thread's."""
    before = switches(pid)
    time.sleep(WINDOW)
    after = switches(pid)
    # Threads born in the window count whole; those that ended in it are not seen.
    woke = {thread: count - before.get(thread, 0) for thread, count in after.items()}
    if by_thread is not None:
        for thread, count in woke.items():
            name = "%s (%s)" % (thread_name(thread), thread.split("/")[-2])
            by_thread[name] = count * 60 / WINDOW
    return sum(woke.values()) * 60 / WINDOW


def launch(program, home, stdin=None):
    start = time.clock_gettime(time.CLOCK_MONOTONIC)
    proc = subprocess.Popen([program], env=private_env(home), stdin=stdin, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    return proc, (registered_at(proc.pid) - start) * 1000


def stop(proc):
    proc.terminate()
    proc.wait(10)


def main():
    signed_in = os.environ.get("MEASURE_SIGNED_IN", "1") != "0"
    if signed_in:
        import measure_signed_in
        # Before any launch: otherwise the first keychain read starts a keyring of its own.
        measure_signed_in.start_keyring()
    launches = []
    for _ in range(5):
        with tempfile.TemporaryDirectory() as home:
            proc, ms = launch(PROGRAM, home)
            launches.append(ms)
            stop(proc)
    print("launch -> tray item registered: median %.1f ms (runs: %s)"
          % (statistics.median(launches), ", ".join("%.1f" % m for m in launches)))

    with tempfile.TemporaryDirectory() as home:
        proc, _ = launch(PROGRAM, home)
        time.sleep(10)
        print("memory after 10 s idle: " + memory_text(proc.pid))
        print("wake-ups per minute, no timer: %.1f" % wakeups_per_minute(proc.pid))
        stop(proc)

    # The same shell driven as the UI layer would, to report a running timer.
    with tempfile.TemporaryDirectory() as home:
        proc, _ = launch(DRIVER, home, stdin=subprocess.PIPE)
        timer = {"accumulatedSeconds": 0, "startedAtMs": time.time() * 1000 - 61000, "offsetMs": 0,
                 "prefix": "", "decimal": False}
        proc.stdin.write((json.dumps({"command": "set_timer", "args": {"timer": timer}}) + "\n").encode())
        proc.stdin.flush()
        time.sleep(3)
        print("wake-ups per minute, timer running: %.1f" % wakeups_per_minute(proc.pid))
        proc.stdin.write(b'{"quit":true}\n')
        proc.stdin.flush()
        proc.wait(10)

    if signed_in:
        measure_signed_in.main(sys.modules[__name__])


if __name__ == "__main__":
    main()
