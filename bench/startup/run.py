#!/usr/bin/env python3
"""Start-up time and memory of the launcher next to the floor of its stack,
all under one Xvfb, alternating, several repetitions; prints medians and spread.

The floor is a minimal WebKitGTK window with a blank page (floor.c), twice:
as WebKitGTK paints by default, and painted on the CPU as the launcher paints.

  start-up: from process start until the window is mapped at its final size
            (the launcher: the main screen's size, which the page sets when it
            hands over to the main screen; the floor: its window after load)
  check:    from process start until the service answered the update check
  memory:   proportional (PSS, /proc/PID/smaps_rollup) and resident (RSS) set
            size of the process and all its descendants (the web and network
            processes), summed; PSS splits each shared page among all the
            machine's processes mapping it, so it drops whenever some other
            program maps the same libraries (another WebKit program on a
            shared machine). Beside them "own": each page the tree maps
            counted once (its physical frames from /proc/PID/pagemap, which
            needs root), what PSS would be with nothing else mapping those
            libraries, the same from run to run
  main:     the launcher after --idle seconds on its main screen
  hidden:   then (with --service) the demo client is launched from the main
            screen, the page hides the window to the tray as a player's
            launch does, and memory is read --hidden seconds later, with the
            online poll and the presence (a Discord stand-in) still running
  show:     then the tray's «Відкрити»: the time until the window is mapped,
            and until the screen shows the page as it was before the launch

Usage: bench/startup/run.py LAUNCHER [--runs N] [--idle S] [--hidden S]
                            [--service DEMO_ASSETS [--rtt MS]] [--shots DIR]

--service runs the demo service (demo/service.py) on its port, so the launcher
meets the service its demo build is made for; the hidden and show figures need
it: the demo client it hands out is unpacked beside the launcher beforehand, so
the launch finds the client installed. Each run then starts the launcher twice:
against the service answering at once, and against it answering each request
--rtt milliseconds late (twice that on a new connection), as across the internet.
A launcher of the demo-tls preset speaks HTTPS to it, with the certificate its
build made (three round trips on a new connection then: TCP, TLS, the request).
--shots keeps the first run's screenshots of the launcher's window there.

The run takes a private network namespace when it can, so the service's and
the game channel's ports meet nothing else on the machine.
"""
import argparse
import collections
import os
import pathlib
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(HERE))
from demo_service import start_demo_service  # noqa: E402
from desktop import Desktop  # noqa: E402
from discord_peer import DiscordPeer  # noqa: E402
from launcher_e2e import LAUNCH_BUTTON, TITLE  # noqa: E402
from xscreen import XScreen, share_differing  # noqa: E402

# The process names WebKit gives its helpers (as /proc/PID/comm cuts them).
ROLES = {"WebKitWebProces": "web", "WebKitNetworkPr": "network"}
MIB = 1024 * 1024
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
PFN_MASK = (1 << 55) - 1
MAPPING = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) ")
# Below this share of differing pixels, the window shows the page it showed before.
PAINTED_BELOW = 0.02


def build_floor(folder):
    binary = folder / "floor"
    flags = subprocess.run(
        ["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"],
        check=True,
        capture_output=True,
        text=True,
    ).stdout.split()
    subprocess.run(["cc", "-O2", "-o", str(binary), str(HERE / "floor.c"), *flags], check=True)
    return binary


def process_tree(pid):
    children = {}
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                parent = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry.name))
    found, pending = [], [pid]
    while pending:
        current = pending.pop()
        found.append(current)
        pending.extend(children.get(current, []))
    return found


def resident_frames(pid):
    """The physical frames behind a process's resident pages, one entry per
    mapping of each; /proc/PID/pagemap names them to root alone (none else)."""
    frames, span = [], None
    try:
        with open(f"/proc/{pid}/smaps") as smaps, open(f"/proc/{pid}/pagemap", "rb") as pagemap:
            for line in smaps:
                if mapping := MAPPING.match(line):
                    span = (int(mapping[1], 16), int(mapping[2], 16))
                elif line.startswith("Rss:") and line.split()[1] != "0":
                    try:
                        pagemap.seek(span[0] // PAGE_SIZE * 8)
                        entries = pagemap.read((span[1] - span[0]) // PAGE_SIZE * 8)
                    except OSError:
                        continue
                    frames.extend(
                        entry & PFN_MASK
                        for (entry,) in struct.iter_unpack("Q", entries)
                        if entry >> 63 and entry & PFN_MASK
                    )
    except OSError:
        return []
    return frames


def tree_memory(pid):
    """Of the whole tree, in MiB: "pss" and "rss" as the kernel counts them,
    "own" (each resident page once, however many of the tree's processes
    map it: PSS as it would be with nothing else on the machine mapping the
    same libraries; None when the frames cannot be read); "parts" and
    "own_parts" split them by process role."""
    total = {"pss": 0.0, "rss": 0.0, "parts": {}, "own_parts": {}}
    frames = {}
    for current in process_tree(pid):
        try:
            rollup = pathlib.Path(f"/proc/{current}/smaps_rollup").read_text()
            name = pathlib.Path(f"/proc/{current}/comm").read_text().strip()
        except OSError:
            continue  # ended meanwhile, or a kernel thread
        pss = int(re.search(r"^Pss:\s+(\d+)", rollup, re.M).group(1)) / 1024
        rss = int(re.search(r"^Rss:\s+(\d+)", rollup, re.M).group(1)) / 1024
        role = "ui" if current == pid else ROLES.get(name, "other")
        total["pss"] += pss
        total["rss"] += rss
        total["parts"][role] = total["parts"].get(role, 0.0) + pss
        frames[role] = frames.get(role, []) + resident_frames(current)
    mappings = collections.Counter(frame for held in frames.values() for frame in held)
    total["own"] = len(mappings) * PAGE_SIZE / MIB if mappings else None
    for role, held in frames.items():
        total["own_parts"][role] = sum(1 / mappings[frame] for frame in held) * PAGE_SIZE / MIB
    return total


def save_window_shot(desktop, geometry, path):
    crop = f"{geometry['width']}x{geometry['height']}+{geometry['x']}+{geometry['y']}"
    desktop.run("import", "-window", "root", "-crop", crop, "+repage", str(path))


def pointer_away(desktop):
    """Off the centred window, so no hover changes what it shows. Without
    --sync, which waits some 15 s when the pointer is there already."""
    desktop.run("xdotool", "mousemove", "0", "0")


def wait(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return time.monotonic()
        time.sleep(0.005)
    raise TimeoutError(f"timed out waiting for {what}")


def mapped_after(screen, start, min_width, timeout=60):
    """Milliseconds from `start` until a window at least min_width wide is
    mapped, looked for through Xlib every 2 ms: a tool's process per
    look (xdotool) would blur the figure by tens of milliseconds."""
    deadline = start + timeout
    while not screen.viewable_width(min_width):
        if time.monotonic() > deadline:
            raise TimeoutError(f"no window {min_width} pixels wide within {timeout} s")
        time.sleep(0.002)
    return (time.monotonic() - start) * 1000


def measure_floor(desktop, screen, floor, cpu, idle, cwd):
    start = time.monotonic()
    process = subprocess.Popen(
        [str(floor)] + (["--cpu"] if cpu else []),
        env=desktop.env,
        cwd=cwd,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    try:
        started_ms = mapped_after(screen, start, 1000)
        desktop.wait_for_window("floor", timeout=60, predicate=lambda g: g["width"] >= 1000)
        time.sleep(idle)
        return {"start": started_ms, "main": tree_memory(process.pid)}
    finally:
        process.kill()
        process.wait()


def start_launcher(desktop, launcher):
    return subprocess.Popen(
        [str(launcher)],
        env=desktop.env,
        cwd=launcher.parent,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )


def main_window(desktop):
    return desktop.wait_for_window(TITLE, timeout=60, predicate=lambda g: g["width"] >= 800)


def click(desktop, geometry, point, then_away=False):
    x = geometry["x"] + int(geometry["width"] * point[0])
    y = geometry["y"] + int(geometry["height"] * point[1])
    away = ["mousemove", "0", "0"] if then_away else []
    desktop.run("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1", *away)


def unpack_demo_client(assets, folder):
    """The demo client unpacked into "mp" beside the launcher, where the
    launcher looks for a client of its own, with its programs' modes."""
    archive = next(assets.glob("*.zip"))
    with zipfile.ZipFile(archive) as client:
        for entry in client.infolist():
            target = client.extract(entry, folder / "mp")
            mode = entry.external_attr >> 16 & 0o777
            if mode:
                os.chmod(target, mode)


def game_starts(runs):
    """How often the demo client's stand-in updater has run."""
    return runs.read_text().count("updater.exe ran") if runs.exists() else 0


def check_answered(service_log, wall_start):
    """Milliseconds from `wall_start` to the service's answer to the update
    check, from the wall-clock times in its log; None without an answer."""
    if service_log is None or not service_log.exists():
        return None
    for line in service_log.read_text().splitlines():
        if '"GET /latest.json' in line:
            return (float(line.split()[2]) - wall_start) * 1000
    return None


def measure_launcher(desktop, screen, launcher, options, shots, service_log=None, full=True):
    wall_start, start = time.time(), time.monotonic()
    process = start_launcher(desktop, launcher)
    try:
        pointer_away(desktop)
        result = {"start": mapped_after(screen, start, 800)}
        window = main_window(desktop)
        result["check"] = check_answered(service_log, wall_start)
        time.sleep(options.idle)
        result["main"] = tree_memory(process.pid)
        geometry = desktop.geometry(window)
        if shots:
            save_window_shot(desktop, geometry, shots / "main.png")
        if not options.service or not full:
            return result

        box = (geometry["x"], geometry["y"], geometry["width"], geometry["height"])
        before = screen.grab(*box)
        runs = launcher.parent / "mp" / "demo-runs.log"
        launches = game_starts(runs)
        click(desktop, geometry, LAUNCH_BUTTON, then_away=True)  # «РОЗПОЧАТИ ГРУ»
        hidden_at = wait(
            lambda: not screen.viewable(window), 30, "the window to hide after the launch"
        )
        wait(lambda: game_starts(runs) > launches, 30, "the demo game to start")
        time.sleep(max(0.0, options.hidden - (time.monotonic() - hidden_at)))
        result["hidden"] = tree_memory(process.pid)

        shown = time.monotonic()
        if not desktop.choose_tray_item("Відкрити"):
            raise RuntimeError("no tray icon with «Відкрити»")
        result["mapped"] = (
            wait(lambda: screen.viewable(window), 30, "the window to show") - shown
        ) * 1000
        painted = wait(
            lambda: share_differing(before, screen.grab(*box), *box[2:]) < PAINTED_BELOW,
            30,
            "the window to show the page again",
        )
        result["painted"] = (painted - shown) * 1000
        if shots:
            save_window_shot(desktop, geometry, shots / "shown-again.png")
        return result
    finally:
        process.kill()
        process.wait()


def measure_against_service(desktop, screen, launcher, options, shots, work, rtt):
    """One start against a service of its own that answers `rtt` ms late; the
    launch and the tray only on loopback."""
    log = work / "service.log"
    service = start_demo_service(options.service, log, "--rtt", str(rtt))
    try:
        return measure_launcher(desktop, screen, launcher, options, shots, log, full=rtt == 0)
    finally:
        service.terminate()
        service.wait()


def spread(values, unit, digits=1):
    return (
        f"{statistics.median(values):7.{digits}f} {unit} "
        f"({min(values):.{digits}f}-{max(values):.{digits}f})"
    )


def median_of(samples, phase, key):
    values = [r[phase][key] for r in samples if phase in r and r[phase][key] is not None]
    return statistics.median(values) if values else None


def report(results, runs, rtt):
    print(
        f"\nmedians of {runs} runs (min-max); memory in MiB; own: each page of the tree "
        f"once (PSS with nothing else mapping its libraries)\n"
    )
    print(f"{'':30s} {'PSS':>26s} {'own':>26s} {'RSS':>26s} {'start-up':>22s}")
    rows = [
        ("floor, default painting", "floor", "main"),
        ("floor, painted on the CPU", "floor-cpu", "main"),
        ("launcher, main screen idle", "launcher", "main"),
        (f"launcher, rtt {rtt:g} ms", "launcher-rtt", "main"),
        ("launcher, hidden in the tray", "launcher", "hidden"),
    ]
    for label, name, phase in rows:
        samples = [r for r in results[name] if phase in r]
        if not samples:
            continue
        columns = []
        for key in ("pss", "own", "rss"):
            values = [r[phase][key] for r in samples if r[phase][key] is not None]
            columns.append(spread(values, "MiB") if values else "n/a")
        start = spread([r["start"] for r in samples], "ms", 0) if phase == "main" else ""
        print(f"{label:30s} {columns[0]:>26s} {columns[1]:>26s} {columns[2]:>26s} {start:>22s}")

    print("\nlauncher by process, median MiB (PSS / own):")
    for phase in ("main", "hidden"):
        samples = [r[phase] for r in results["launcher"] if phase in r]
        if samples:
            roles = sorted({role for sample in samples for role in sample["parts"]})
            parts = ", ".join(
                f"{role} {statistics.median(s['parts'].get(role, 0.0) for s in samples):.1f}"
                f" / {statistics.median(s['own_parts'].get(role, 0.0) for s in samples):.1f}"
                for role in roles
            )
            print(f"  {phase:7s} {parts}")

    print()
    for key, label in (("pss", "PSS"), ("own", "own")):
        floor = median_of(results["floor-cpu"], "main", key)
        if floor is None:
            continue
        for phase, goal in (("main", "1.3"), ("hidden", "1.0")):
            launcher = median_of(results["launcher"], phase, key)
            if launcher is not None:
                print(
                    f"launcher / CPU-painted floor, {label:3s}, {phase:6s}: {launcher / floor:.2f}x "
                    f"(goal: at most {goal}x)"
                )
    shown = [r for r in results["launcher"] if "painted" in r]
    if shown:
        print(
            f"shown again from the tray: mapped {spread([r['mapped'] for r in shown], 'ms', 0)},"
            f" painted {spread([r['painted'] for r in shown], 'ms', 0)}"
        )
    for name, service in (("launcher", "loopback"), ("launcher-rtt", f"rtt {rtt:g} ms")):
        if not results[name]:
            continue
        launcher_start = statistics.median(r["start"] for r in results[name])
        checks = [r["check"] for r in results[name] if r["check"] is not None]
        check = f"; update check answered {spread(checks, 'ms', 0)}" if checks else ""
        print(
            f"launcher, {service}: main screen {spread([r['start'] for r in results[name]], 'ms', 0)}{check}"
        )
        for floor, label in (("floor", "default"), ("floor-cpu", "CPU-painted")):
            floor_start = statistics.median(r["start"] for r in results[floor])
            print(
                f"  launcher - {label} floor start-up: {launcher_start - floor_start:+.0f} ms "
                f"(goal: within 100 ms)"
            )
    print(f"load average now {os.getloadavg()[0]:.1f}; start-up figures mean little above 0.5")


def run(options):
    work = pathlib.Path(tempfile.mkdtemp(prefix="nimbo-bench-"))
    try:
        floor = build_floor(work)
        launcher_dir = work / "launcher"
        launcher_dir.mkdir()
        launcher = launcher_dir / "nimbo-launcher"
        shutil.copy2(options.launcher, launcher)
        if options.shots:
            options.shots.mkdir(parents=True, exist_ok=True)
        results = {"floor": [], "floor-cpu": [], "launcher": [], "launcher-rtt": []}
        with Desktop(work / "home") as desktop, XScreen(desktop.env["DISPLAY"]) as screen:
            peer = DiscordPeer(desktop.env["XDG_RUNTIME_DIR"])
            try:
                if options.service:
                    unpack_demo_client(options.service, launcher_dir)
                for number in range(options.runs):
                    results["floor"].append(
                        measure_floor(desktop, screen, floor, False, options.idle, work)
                    )
                    results["floor-cpu"].append(
                        measure_floor(desktop, screen, floor, True, options.idle, work)
                    )
                    shots = options.shots if number == 0 else None
                    if not options.service:
                        results["launcher"].append(
                            measure_launcher(desktop, screen, launcher, options, shots)
                        )
                    for name, rtt in (("launcher", 0), ("launcher-rtt", options.rtt)):
                        if options.service:
                            results[name].append(
                                measure_against_service(
                                    desktop, screen, launcher, options, shots, work, rtt
                                )
                            )
                            shots = None
                    print(f"run {number + 1} of {options.runs} done", file=sys.stderr, flush=True)
            finally:
                peer.close()
        report(results, options.runs, options.rtt)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("launcher", type=pathlib.Path)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=10)
    parser.add_argument("--hidden", type=float, default=30)
    parser.add_argument("--service", type=pathlib.Path, metavar="DEMO_ASSETS")
    parser.add_argument("--rtt", type=float, default=150, metavar="MS")
    parser.add_argument("--shots", type=pathlib.Path, metavar="DIR")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    options = parser.parse_args()
    options.launcher = options.launcher.resolve()
    if options.service:
        options.service = options.service.resolve()
    if options.shots:
        options.shots = options.shots.resolve()
    if options.inside:
        subprocess.run(["ip", "link", "set", "lo", "up"], check=False)
        return run(options)
    if subprocess.run(["unshare", "--net", "true"], capture_output=True).returncode == 0:
        inner = [sys.executable, str(pathlib.Path(__file__).resolve()), "--inside", *sys.argv[1:]]
        return subprocess.run(["unshare", "--net", "--", *inner]).returncode
    print("note: no private network namespace; sharing the machine's loopback", file=sys.stderr)
    return run(options)


if __name__ == "__main__":
    sys.exit(main())
