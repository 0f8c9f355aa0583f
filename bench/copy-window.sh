#!/usr/bin/env bash
# F5 of 2,000 small files in the running program (under a private X server
# with a window manager), against `cp -a`: the time from the Return that
# accepts the copy dialog until the last file is complete on disk under its
# final name. The program starts afresh for each run on two panels (the
# files on the left, an empty folder on the right); its start, selecting all
# files (Ctrl+Num+), F5 and the dialog are not timed. Median of 5 alternating
# runs.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d /tmp/qv-bench-copy-window-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/right" "$work/home"
qv_make_small_files "$work/left/small" 2000
cat "$work"/left/small/* >/dev/null # both runs read from the page cache

cat >"$work/drive.py" <<'PY'
# drive.py PROGRAM WORK RUNS: runs the program RUNS times, alternating with
# cp -a, and prints the two medians "OURS PEER" in seconds.
import os, shutil, subprocess, sys, time

program, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
source = os.path.join(work, "left", "small")
sizes = {e.name: e.stat().st_size for e in os.scandir(source)}


def xdo(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=60)


def visible_windows(pid):
    r = xdo("search", "--onlyvisible", "--pid", str(pid), "--name", "^Quorvane$")
    return [w for w in r.stdout.split()]


def wait(what, done, limit=60.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if done():
            return
        time.sleep(0.02)
    sys.exit("copy-window: gave up waiting for " + what)


def complete(target):
    # Every file under its final name with its whole size.
    try:
        names = os.listdir(target)
    except FileNotFoundError:
        return False
    if len(names) < len(sizes):
        return False
    try:
        return all(os.lstat(os.path.join(target, n)).st_size == s for n, s in sizes.items())
    except FileNotFoundError:
        return False


def run_ours(n):
    right = os.path.join(work, "right")
    shutil.rmtree(right, ignore_errors=True)
    os.mkdir(right)
    state = os.path.join(work, "state%d.log" % n)
    env = dict(os.environ)
    env.update(QUORVANE_CONFIG_DIR=os.path.join(work, "config%d" % n),
               XDG_RUNTIME_DIR=os.path.join(work, "run%d" % n),
               XDG_CACHE_HOME=os.path.join(work, "cache%d" % n),
               XDG_CONFIG_HOME=os.path.join(work, "home"), HOME=os.path.join(work, "home"),
               TMPDIR=work, QUORVANE_STATE_LOG=state)
    for d in ("config%d" % n, "run%d" % n, "cache%d" % n):
        os.makedirs(os.path.join(work, d), mode=0o700, exist_ok=True)
    p = subprocess.Popen([program, "L=" + source, "R=" + right], env=env)
    try:
        def listed():
            try:
                text = open(state).read()
            except FileNotFoundError:
                return False
            return "listed 0 " in text and "listed 1 " in text
        wait("both panels listed", listed)
        wait("the main window", lambda: len(visible_windows(p.pid)) == 1)
        main = visible_windows(p.pid)[0]
        xdo("windowactivate", "--sync", main, "key", "--delay", "100", "ctrl+KP_Add", "F5")
        wait("the copy dialog", lambda: len(visible_windows(p.pid)) == 2)
        time.sleep(0.3) # the dialog takes the focus
        target = right
        t0 = time.monotonic()
        xdo("key", "Return")
        end = time.monotonic() + 120
        while not complete(target):
            if time.monotonic() > end:
                sys.exit("copy-window: the copy did not finish")
            time.sleep(0.002)
        return time.monotonic() - t0
    finally:
        p.terminate()
        try:
            p.wait(20)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def run_peer():
    target = os.path.join(work, "peer")
    shutil.rmtree(target, ignore_errors=True)
    os.mkdir(target)
    t0 = time.monotonic()
    subprocess.run(["cp", "-a", source + "/.", target], check=True)
    return time.monotonic() - t0


ours, peer = [], []
for i in range(runs):
    ours.append(run_ours(i))
    peer.append(run_peer())
print("runs: ours " + " ".join("%.3f" % t for t in ours) + "; cp -a " +
      " ".join("%.3f" % t for t in peer), file=sys.stderr)
print("%.3f %.3f" % (sorted(ours)[runs // 2], sorted(peer)[runs // 2]))
PY
read -r ours peer < <("$here/../tests/e2e/with-x" python3 "$work/drive.py" "$QV_BENCH_BIN/qorvan16" "$work" 5)
diff -r "$work/left/small" "$work/right" >/dev/null
qv_report copy-window "$ours" "cp -a" "$peer"
