#!/usr/bin/env python3
"""Start-up time and memory of the launcher next to the floor of its stack (a
minimal WebKitGTK window with a blank page), both under one Xvfb, alternating,
several repetitions. Prints medians and spread.

  start-up: from process start until the window is mapped at its final size
            (the launcher: the main screen's size, which the page sets when it
            hands over to the main screen; the floor: its window after load)
  memory:   resident memory of the process and all its descendants (the web
            processes) after 10 s idle

Usage: bench/startup/run.py LAUNCHER [--runs N] [--idle SECONDS] [--service DEMO_ASSETS]

--service runs the demo service (demo/service.py) on its port for the whole
run, so the launcher meets the service its demo build is made for.
"""
import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from demo_service import start_demo_service  # noqa: E402
from desktop import Desktop, descendants_rss_kib  # noqa: E402


def build_floor(folder):
    binary = folder / "floor"
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"],
                           check=True, capture_output=True, text=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", str(binary), str(HERE / "floor.c"), *flags], check=True)
    return binary


def measure(desktop, command, window_name, final_width, idle, cwd):
    start = time.monotonic()
    process = subprocess.Popen(command, env=desktop.env, cwd=cwd,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = desktop.wait_for_window(window_name, timeout=60,
                                         predicate=lambda g: g["width"] >= final_width)
        started_ms = (time.monotonic() - start) * 1000
        time.sleep(idle)
        return started_ms, descendants_rss_kib(process.pid) / 1024
    finally:
        process.kill()
        process.wait()
        del window


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("launcher", type=pathlib.Path)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=10)
    parser.add_argument("--service", type=pathlib.Path, metavar="DEMO_ASSETS")
    args = parser.parse_args()

    work = pathlib.Path(tempfile.mkdtemp(prefix="nimbo-bench-"))
    service = None
    try:
        if args.service:
            service = start_demo_service(args.service, work / "service.log")
        floor = build_floor(work)
        launcher_dir = work / "launcher"
        launcher_dir.mkdir()
        launcher = launcher_dir / "nimbo-launcher"
        shutil.copy2(args.launcher, launcher)
        results = {"launcher": [], "floor": []}
        with Desktop(work / "home") as desktop:
            for _ in range(args.runs):
                results["floor"].append(measure(desktop, [str(floor)], "floor", 1000, args.idle, work))
                results["launcher"].append(measure(desktop, [str(launcher)], "Nimbo RP Launcher",
                                                   800, args.idle, launcher_dir))
        for name, runs in results.items():
            times = [t for t, _ in runs]
            memory = [m for _, m in runs]
            print(f"{name:9s} start-up median {statistics.median(times):7.0f} ms "
                  f"(min {min(times):.0f}, max {max(times):.0f}); "
                  f"memory median {statistics.median(memory):6.1f} MiB "
                  f"(min {min(memory):.1f}, max {max(memory):.1f})")
        launcher_t = statistics.median(t for t, _ in results["launcher"])
        floor_t = statistics.median(t for t, _ in results["floor"])
        launcher_m = statistics.median(m for _, m in results["launcher"])
        floor_m = statistics.median(m for _, m in results["floor"])
        print(f"launcher - floor start-up: {launcher_t - floor_t:+.0f} ms (goal: within 300 ms)")
        print(f"launcher / floor memory:   {launcher_m / floor_m:.2f}x (goal: within 1.3x)")
    finally:
        if service:
            service.terminate()
            service.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
