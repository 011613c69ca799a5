#!/usr/bin/env python3
"""The Windows launcher as it ships, under Wine, with the WebView2 stand-in
beside it in place of the SDK's loader, against the local demo service: its
page reaches the main screen with the demo service's online count, one bridge
call goes to the host and back, and the page's picture is kept.

Usage: launcher_page_test.py LAUNCHER_EXE STANDIN_DLL ASSETS_DIR PREFIX ARTEFACTS VERSION

Run inside a private network namespace and on an X display (the ctest entry
does both). Exits 77 (skipped) when Wine or Chromium is missing."""
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(HERE))

from demo_service import start_demo_service  # noqa: E402
from devtools_client import DevToolsClient, DevToolsError, page_targets  # noqa: E402

SKIPPED = 77
MAPPED_ORIGIN = "https://app.nimbo.standin.invalid"
IDENTIFIER = "com.nimborp.launcher"
ONLINE = 1234


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.2)


def records(path):
    if not path.exists():
        return []
    return [json.loads(line) for line in path.read_text().splitlines() if line.strip()]


def controller_calls(path, call, **fields):
    """The controller calls of that name in the record, with those fields."""
    return [
        entry
        for entry in records(path)
        if entry["event"] == "controller"
        and entry.get("call") == call
        and all(entry.get(name) == value for name, value in fields.items())
    ]


def chromium_processes(profile_hint):
    """Pids of the browsers whose command line names `profile_hint`."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            command = (entry / "cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        if any(
            part.startswith(b"--user-data-dir=") and profile_hint.encode() in part
            for part in command
        ):
            found.append(int(entry.name))
    return found


class Run:
    def __init__(self, launcher, dll, assets, prefix, artefacts, work):
        self.prefix = prefix
        self.artefacts = artefacts
        self.work = work
        self.app = work / "app"
        self.app.mkdir()
        shutil.copy2(launcher, self.app / "nimbo-launcher.exe")
        shutil.copy2(dll, self.app / "WebView2Loader.dll")
        self.record = work / "record.jsonl"
        self.service = start_demo_service(assets, work / "service.log")
        self.launcher = None
        self.output = work / "launcher-output.log"
        self.local = None

    def start_launcher(self):
        env = dict(os.environ, NIMBO_STANDIN_RECORD=str(self.record), WINEDEBUG="-all")
        with self.output.open("ab") as output:
            self.launcher = subprocess.Popen(
                [
                    str(ROOT / "scripts" / "wine_run.sh"),
                    str(self.prefix),
                    str(self.app / "nimbo-launcher.exe"),
                ],
                cwd=self.app,
                env=env,
                stdout=output,
                stderr=subprocess.STDOUT,
            )

    def fresh_user_data(self):
        """The launcher's per-user folder of this prefix, emptied: a first start."""
        for users in (self.prefix / "drive_c" / "users").glob("*"):
            shutil.rmtree(users / "AppData" / "Local" / IDENTIFIER, ignore_errors=True)

    def browser_port(self):
        for entry in records(self.record):
            if entry["event"] == "browser":
                return entry["port"]
        return None

    def page(self, port):
        for target in page_targets(port):
            if target["url"].startswith(MAPPED_ORIGIN):
                return DevToolsClient(target["webSocketDebuggerUrl"])
        return None

    def close(self):
        if self.launcher is not None and self.launcher.poll() is None:
            self.launcher.send_signal(signal.SIGTERM)
        env = dict(os.environ, WINEPREFIX=str(self.prefix))
        subprocess.run(["wineserver", "-k"], env=env, check=False, stderr=subprocess.DEVNULL)
        if self.launcher is not None:
            try:
                self.launcher.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.launcher.kill()
        # A launcher ended by force leaves its browser running: end the ones
        # this run started, found by their profile in this prefix.
        for pid in chromium_processes(str(self.prefix)):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.service.terminate()
        self.service.wait()


def main():
    launcher, dll, assets, prefix, artefacts = (pathlib.Path(a).resolve() for a in sys.argv[1:6])
    version = sys.argv[6]
    for tool in ("wine", "wineserver", "chromium"):
        if shutil.which(tool) is None:
            print(f"SKIPPED: {tool} is not installed; the Windows page cannot run here")
            return SKIPPED
    if "DISPLAY" not in os.environ:
        print("SKIPPED: no X display (run through xvfb-run)")
        return SKIPPED
    artefacts.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="nimbo-standin-") as temp:
        run = Run(launcher, dll, assets, prefix, artefacts, pathlib.Path(temp))
        page = None
        try:
            # A prefix made now has no launcher data yet; an older one is emptied.
            run.fresh_user_data()
            run.start_launcher()
            port = wait_until(run.browser_port, 120, "the stand-in's browser to start")
            page = wait_until(lambda: run.page(port), 60, "the launcher's page in the browser")

            # The start sequence ends on the main screen with the service's count.
            def online_count():
                return page.evaluate(
                    "document.querySelector('[data-testid=\"main-screen\"]') &&"
                    " document.querySelector('[data-testid=\"server-online\"]')?.textContent"
                )

            try:
                wait_until(lambda: str(ONLINE) in (online_count() or ""), 90, "the online count")
            except AssertionError:
                raise AssertionError(
                    f"the main screen shows {online_count()!r} online, not {ONLINE}"
                )

            # A bridge call through chrome.webview to the host and back.
            answered = page.evaluate("window.__nimbo.host('app.version')", await_promise=True)
            assert answered == version, f"app.version answered {answered!r}, not {version!r}"
            # What the host refuses comes back as a rejection with its text.
            try:
                page.evaluate("window.__nimbo.host('shell.run')", await_promise=True)
                raise AssertionError("an operation outside the allow-list was answered")
            except DevToolsError as refused:
                assert "shell.run" in str(refused), refused

            # Shown, the view has the keyboard, not the frame around it.
            assert controller_calls(run.record, "MoveFocus", reason=0), "no focus given on show"
            # A moved window tells the view where it now is.
            window = subprocess.run(
                ["xdotool", "search", "--name", "^Nimbo RP Launcher$"],
                capture_output=True,
                text=True,
            ).stdout.split()
            assert window, "no launcher window on the display"
            moved_before = len(controller_calls(run.record, "NotifyParentWindowPositionChanged"))
            subprocess.run(["xdotool", "windowmove", window[0], "40", "30"], check=True)
            wait_until(
                lambda: len(controller_calls(run.record, "NotifyParentWindowPositionChanged"))
                > moved_before,
                20,
                "the view to hear of the window's move",
            )

            shot = artefacts / "windows-main-screen.png"
            page.screenshot(shot)
            print(f"screenshot: {shot}")

            seen = records(run.record)
            violations = [e for e in seen if e["event"] == "violation"]
            assert not violations, f"the host broke the runtime's rules: {violations}"
            settings = {e["name"]: e["value"] for e in seen if e["event"] == "setting"}
            assert settings.get("AreDevToolsEnabled") is False, settings
            assert settings.get("AreDefaultContextMenusEnabled") is False, settings
            served = [e["uri"] for e in seen if e["event"] == "resource"]
            assert "nimbo://app/index.html" in served, served
            assert all(uri.startswith("nimbo://app/") for uri in served), served
            print("1 passed, 0 failed")
            return 0
        except (AssertionError, DevToolsError, ConnectionError, OSError) as failure:
            print(f"FAILED: {failure}")
            print("--- stand-in record ---")
            for entry in records(run.record)[-40:]:
                print(json.dumps(entry, ensure_ascii=False))
            print("--- launcher output ---")
            print(run.output.read_text(errors="replace")[-4000:] if run.output.exists() else "")
            if page is not None:
                try:
                    page.screenshot(artefacts / "windows-failure.png")
                except (DevToolsError, ConnectionError, OSError):
                    pass
            print("0 passed, 1 failed")
            return 1
        finally:
            if page is not None:
                page.close()
            run.close()


if __name__ == "__main__":
    sys.exit(main())
