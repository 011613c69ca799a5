#!/usr/bin/env python3
"""The Windows launcher as it ships, under Wine, with the WebView2 stand-in
beside it in place of the SDK's loader, against the local demo service: its
page reaches the main screen with the demo service's online count, one bridge
call goes to the host and back, and the page's picture is kept.

Usage: launcher_page_test.py LAUNCHER_EXE STANDIN_DLL ASSETS_DIR PREFIX ARTEFACTS VERSION
                             [UPDATE_INSTALLER [DISCORD_PEER]]

Run inside a private network namespace and on an X display (the ctest entry
does both). Exits 77 (skipped) when Wine or Chromium is missing.

Then, one after the other on the same run: a second start, a link, a
setting; what the runtime does to a launcher (the page's renderer crashes,
the browser is killed, the page cannot be loaded until the player asks to try
again, the page restarts the launcher), after each of which the main screen
is back; the client installed from the page and started from it (the
demo archive of a Windows build holds a recording Windows program), with
DISCORD_PEER (a Windows program serving Discord's pipe) the presence
following the game channel; and, with UPDATE_INSTALLER, the launcher updating
itself through that installer."""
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
from ws_client import WebSocketClient  # noqa: E402
from devtools_client import DevToolsClient, DevToolsError, page_targets  # noqa: E402

SKIPPED = 77
MAPPED_ORIGIN = "https://app.nimbo.standin.invalid"
IDENTIFIER = "com.nimborp.launcher"
ALLOWED_ORIGIN = json.loads((ROOT / "config" / "settings.json").read_text())["allowed_origin"]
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


def browser_records(path):
    return [entry for entry in records(path) if entry["event"] == "browser"]


def launcher_windows():
    """The ids of the windows titled as the launcher (its own and its boxes)."""
    found = subprocess.run(
        ["xdotool", "search", "--name", "^Nimbo RP Launcher$"],
        capture_output=True,
        text=True,
    ).stdout.split()
    return set(found)


def browser_main_processes(profile_hint):
    """The browsers' own processes, not their renderers and helpers."""
    main = []
    for pid in chromium_processes(profile_hint):
        try:
            command = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        if not any(part.startswith(b"--type=") for part in command):
            main.append(pid)
    return main


class Run:
    def __init__(self, launcher, dll, assets, prefix, artefacts, work, extras):
        self.prefix = prefix
        self.artefacts = artefacts
        self.work = work
        self.app = work / "app"
        self.app.mkdir()
        shutil.copy2(launcher, self.app / "nimbo-launcher.exe")
        shutil.copy2(dll, self.app / "WebView2Loader.dll")
        self.record = work / "record.jsonl"
        self.offline = work / "offline"
        # Wine's browser hands addresses to xdg-open: this one writes them down.
        self.opened = work / "opened-urls"
        self.handlers = work / "handlers"
        self.handlers.mkdir()
        opener = self.handlers / "xdg-open"
        opener.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened}"\n')
        opener.chmod(0o755)
        self.assets = assets
        self.update_installer = extras.get("update_installer")
        self.discord = None
        self.discord_record = work / "discord-frames.jsonl"
        if extras.get("discord_peer"):
            windows_record = "Z:" + str(self.discord_record).replace("/", "\\")
            self.discord = subprocess.Popen(
                [
                    str(ROOT / "scripts" / "wine_run.sh"),
                    str(prefix),
                    str(extras["discord_peer"]),
                    windows_record,
                ],
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
            )
        self.service = start_demo_service(assets, work / "service.log")
        self.launcher = None
        self.output = work / "launcher-output.log"
        self.local = None

    def activities(self):
        """The activities the launcher has set in Discord so far."""
        if not self.discord_record.exists():
            return []
        found = []
        for line in self.discord_record.read_text(errors="replace").splitlines():
            try:
                payload = json.loads(line)
            except ValueError:
                continue
            if isinstance(payload, dict) and payload.get("cmd") == "SET_ACTIVITY":
                found.append(payload["args"].get("activity") or {})
        return found

    def second_start(self):
        """Starts the launcher again and waits for that start to end."""
        env = dict(os.environ, NIMBO_STANDIN_RECORD=str(self.record), WINEDEBUG="-all")
        return subprocess.run(
            [
                str(ROOT / "scripts" / "wine_run.sh"),
                str(self.prefix),
                str(self.app / "nimbo-launcher.exe"),
            ],
            cwd=self.app,
            env=env,
            capture_output=True,
            timeout=120,
        ).returncode

    def start_launcher(self):
        env = dict(
            os.environ,
            NIMBO_STANDIN_RECORD=str(self.record),
            NIMBO_STANDIN_OFFLINE_FILE=str(self.offline),
            WINEDEBUG="-all",
            PATH=f"{self.handlers}:{os.environ['PATH']}",
        )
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
            # Where an update installs the launcher.
            shutil.rmtree(
                users / "AppData" / "Local" / "Programs" / "Nimbo RP Launcher", ignore_errors=True
            )

    def browser_port(self, nth=1):
        """The DevTools port of the nth browser this run has started."""
        started = browser_records(self.record)
        return started[nth - 1]["port"] if len(started) >= nth else None

    def main_screen(self, nth_browser, what):
        """The page of that browser, once it shows the service's online count."""
        port = wait_until(lambda: self.browser_port(nth_browser), 120, f"browser {nth_browser}")
        page = wait_until(lambda: self.page(port), 60, f"the page in browser {nth_browser}")

        def online_count():
            try:
                return page.evaluate(
                    "document.querySelector('[data-testid=\"main-screen\"]') &&"
                    " document.querySelector('[data-testid=\"server-online\"]')?.textContent"
                )
            except (DevToolsError, ConnectionError, OSError):
                return None

        try:
            wait_until(lambda: str(ONLINE) in (online_count() or ""), 90, what)
        except AssertionError:
            page.close()
            raise AssertionError(f"{what}: the main screen shows {online_count()!r} online")
        return page

    def page(self, port):
        for target in page_targets(port):
            if target["url"].startswith(MAPPED_ORIGIN):
                return DevToolsClient(target["webSocketDebuggerUrl"])
        return None

    def said(self):
        """What the launcher has written about itself so far."""
        return self.output.read_text(errors="replace") if self.output.exists() else ""

    def close(self):
        if self.launcher is not None and self.launcher.poll() is None:
            self.launcher.send_signal(signal.SIGTERM)
        env = dict(os.environ, WINEPREFIX=str(self.prefix))
        subprocess.run(["wineserver", "-k"], env=env, check=False, stderr=subprocess.DEVNULL)
        if self.discord is not None:
            try:
                self.discord.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.discord.kill()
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


CLOSE_TO_TRAY = "Згортати лаунчер після закриття"


def close_to_tray_switch(page):
    """Opens the settings and answers the close-to-tray switch's state."""
    return page.evaluate(
        "(async () => {"
        " if (!document.querySelector('[data-testid=\"settings-panel\"]'))"
        "  document.querySelector('button[aria-label=\"Налаштування\"]').click();"
        " for (let i = 0; i < 50; i++) {"
        f"  const s = document.querySelector('[role=switch][aria-label=\"{CLOSE_TO_TRAY}\"]');"
        "  if (s) return s.getAttribute('aria-checked');"
        "  await new Promise(r => setTimeout(r, 100));"
        " }"
        " return null; })()",
        await_promise=True,
    )


def use_the_page(run, page):
    """What a player does on the main screen, and what must follow."""
    # A second start hands itself to the running launcher, which comes forward.
    focused = len(controller_calls(run.record, "MoveFocus"))
    assert run.second_start() == 0, "the second start did not end with 0"
    wait_until(
        lambda: len(controller_calls(run.record, "MoveFocus")) > focused,
        20,
        "the running launcher to come forward",
    )

    # A header link goes to the system's handler; the view stays on the page.
    site = "[...document.querySelectorAll('a')].find(a => a.textContent.trim() === 'САЙТ')"
    address = page.evaluate(f"{site}.href")
    page.evaluate(f"{site}.click()")
    wait_until(run.opened.exists, 30, "the link to reach the system's handler")
    assert run.opened.read_text().split() == [address], run.opened.read_text()
    assert page.evaluate("location.href").startswith(MAPPED_ORIGIN), "the view left the page"

    # The close-to-tray switch is turned off; it stays off after a restart.
    assert close_to_tray_switch(page) == "true", "close-to-tray is not on by default"
    page.evaluate(
        f"document.querySelector('[role=switch][aria-label=\"{CLOSE_TO_TRAY}\"]').click()"
    )
    assert close_to_tray_switch(page) == "false", "the switch did not turn off"


def press(page, text, click=True):
    """Clicks the page's button that reads `text` (in any case: the page's
    style raises some); whether there is one."""
    return page.evaluate(
        "(() => { const b = [...document.querySelectorAll('button')]"
        f".find(b => b.textContent.toLowerCase().includes('{text.lower()}'));"
        f" if (!b) return false; if ({'true' if click else 'false'}) b.click(); return true; }})()"
    )


def install_and_play(run, page):
    """The client installed from the page's button, then started from it."""
    mp = run.app / "mp"
    wait_until(lambda: press(page, "ВСТАНОВИТИ"), 20, "the install button")
    # The archive's programs are a recording Windows program: the runtime
    # installer runs from the unpacked client, then the button offers to play.
    wait_until(lambda: press(page, "РОЗПОЧАТИ ГРУ", click=False), 120, "the install to finish")
    hidden = len(controller_calls(run.record, "put_IsVisible", visible=False))
    assert press(page, "РОЗПОЧАТИ ГРУ")
    redist = mp / "redist" / "VC_redist.x64.exe.ran"
    assert redist.exists(), "the Visual C++ runtime installer did not run"
    assert redist.read_bytes().split(b"\0")[1:-1] == [b"/install", b"/quiet", b"/norestart"]
    updater = mp / "updater.exe.ran"
    wait_until(updater.exists, 60, "the client's updater to start")
    folder = updater.read_bytes().decode("utf-8").split("\0")[0]
    assert folder.rstrip("\\").endswith("\\mp"), f"the updater started in {folder}"
    servers = mp / "clientdata" / "cef" / "clientdata" / "storage.json"
    assert "127.0.0.1" in servers.read_text(errors="replace"), "no server list for the game"
    # Started, the launcher hides to the tray (the default setting).
    wait_until(
        lambda: len(controller_calls(run.record, "put_IsVisible", visible=False)) > hidden,
        30,
        "the window to hide after the start",
    )
    if run.discord is not None:
        follow_the_game_in_discord(run)


def game_channel_client():
    """Connects as the game's browser does: to the first of the channel's ports
    that answers (a launcher started while the last was ending takes the next)."""
    for port in (48655, 48656, 48657):
        try:
            return WebSocketClient(port, ALLOWED_ORIGIN)
        except ConnectionRefusedError:
            continue
    raise AssertionError("no game channel on 48655-48657")


def follow_the_game_in_discord(run):
    """Discord shows the launcher with the online count, then what the game's
    browser reports over the game channel, then the launcher again."""
    wait_until(
        lambda: any(a.get("party", {}).get("size", [None])[0] == ONLINE for a in run.activities()),
        60,
        "Discord to show the launcher with the online count",
    )
    client = game_channel_client()
    client.send_text(
        json.dumps(
            {"type": "status", "playerId": 77, "text": "Патрулює місто", "startedAt": 1767225600000}
        )
    )
    in_game = wait_until(
        lambda: next(
            (a for a in run.activities() if a.get("details") == "ID 77 • Патрулює місто"), None
        ),
        30,
        "Discord to show the game's status",
    )
    assert in_game["timestamps"] == {"start": 1767225600000}, in_game
    before = len(run.activities())
    client.close()
    wait_until(
        lambda: any("details" not in a for a in run.activities()[before:]),
        30,
        "Discord to show the launcher again once the game channel closed",
    )
    print(f"Discord followed the game ({len(run.activities())} activities)")


def update_itself(run, page, installer):
    """The service offers the next version; the launcher, started again, takes
    it: the installer (the update installer the build makes, which installs a
    recording program as the launcher) closes it, replaces it and starts the
    new one with the arguments the updater gave."""
    run.service.terminate()
    run.service.wait()
    run.service = start_demo_service(
        run.assets,
        run.work / "service-update.log",
        "--offer-update",
        "99.0.0",
        "--update-installer",
        str(installer),
    )
    page.evaluate("void window.__nimbo.host('process.restart')")
    page.close()
    installed = None
    for users in (run.prefix / "drive_c" / "users").glob("*"):
        folder = users / "AppData" / "Local" / "Programs" / "Nimbo RP Launcher"
        if users.name != "Public":
            installed = folder
    assert installed is not None, "no user folder in the prefix"
    started = installed / "nimbo-launcher.exe.ran"
    wait_until(started.exists, 180, "the updated launcher to start")
    arguments = started.read_bytes().decode("utf-8").split("\0")[1:-1]
    assert arguments == [], f"the updated launcher got {arguments}"
    requests = (run.work / "service-update.log").read_text()
    assert "GET /update.zip" in requests, "the update was not downloaded"


def process_failures(path, kind):
    return [e for e in records(path) if e["event"] == "process_failed" and e["kind"] == kind]


def survive_failures(run, page):
    """Each failure the runtime can hand the launcher, and the page back after it."""
    renderer_exited, browser_exited = 1, 0

    # The renderer crashes: the host loads the page again in the same view.
    page.send("Page.crash")
    page.close()
    wait_until(lambda: process_failures(run.record, renderer_exited), 30, "the renderer's crash")
    page = run.main_screen(1, "the page after its renderer crashed")
    print("back after the renderer's crash")

    # The browser is killed: the host makes its environment and view anew.
    page.close()
    for pid in browser_main_processes(str(run.prefix)):
        os.kill(pid, signal.SIGKILL)
    wait_until(lambda: process_failures(run.record, browser_exited), 30, "the browser's exit")
    page = run.main_screen(2, "the page after the browser was killed")
    print("back after the browser was killed")

    # The page cannot be loaded: past the host's limit the window is shown
    # with a box offering to try again, which brings the page back.
    windows = launcher_windows()
    run.offline.touch()
    page.send("Page.crash")
    page.close()
    box = wait_until(lambda: launcher_windows() - windows, 60, "the box offering to try again")
    assert any(e["event"] == "offline" for e in records(run.record)), "the page was not refused"
    # The failed load itself brought the box, not the time the page is given
    # to ask for its window.
    failed = [e for e in records(run.record) if e["event"] == "navigation_completed"]
    assert failed and not failed[-1]["success"], f"no failed navigation: {failed}"
    said = run.said()
    assert "the page did not load" in said, f"the box came for another reason: {said[-600:]}"
    run.offline.unlink()
    box_id = sorted(box)[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", box_id], check=False)
    subprocess.run(["xdotool", "key", "--window", box_id, "Return"], check=True)
    page = run.main_screen(2, "the page after trying again")
    print("back after the box's «try again»")

    # The page restarts the launcher: the next one finds the browser gone
    # and the folder free, not "the last launcher is still ending".
    page.evaluate("void window.__nimbo.host('process.restart')")
    page.close()
    page = run.main_screen(3, "the restarted launcher")
    print("back after a restart")
    assert close_to_tray_switch(page) == "false", "the setting did not outlive the restart"
    page.evaluate("document.querySelector('button[aria-label=\"Закрити налаштування\"]').click()")
    install_and_play(run, page)
    print("installed and started the game")
    if run.update_installer is not None:
        update_itself(run, page, run.update_installer)
        print("updated itself through the installer")
    exits = [e for e in records(run.record) if e["event"] == "browser_process_exited"]
    assert any(e["normal"] for e in exits), f"the browser did not end with the launcher: {exits}"
    return page


def main():
    launcher, dll, assets, prefix, artefacts = (pathlib.Path(a).resolve() for a in sys.argv[1:6])
    version = sys.argv[6]
    extras = {
        name: pathlib.Path(value).resolve()
        for name, value in zip(("update_installer", "discord_peer"), sys.argv[7:9])
    }
    for tool in ("wine", "wineserver", "chromium"):
        if shutil.which(tool) is None:
            print(f"SKIPPED: {tool} is not installed; the Windows page cannot run here")
            return SKIPPED
    if "DISPLAY" not in os.environ:
        print("SKIPPED: no X display (run through xvfb-run)")
        return SKIPPED
    artefacts.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="nimbo-standin-") as temp:
        run = Run(launcher, dll, assets, prefix, artefacts, pathlib.Path(temp), extras)
        page = None
        try:
            # A prefix made now has no launcher data yet; an older one is emptied.
            run.fresh_user_data()
            run.start_launcher()
            # The start sequence ends on the main screen with the service's count.
            page = run.main_screen(1, "the first start")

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

            use_the_page(run, page)
            page = survive_failures(run, page)

            seen = records(run.record)
            violations = [e for e in seen if e["event"] == "violation"]
            assert not violations, f"the host broke the runtime's rules: {violations}"
            settings = {e["name"]: e["value"] for e in seen if e["event"] == "setting"}
            assert settings.get("AreDevToolsEnabled") is False, settings
            assert settings.get("AreDefaultContextMenusEnabled") is False, settings
            # No pinch zoom, swipe navigation or form autofill in a launcher.
            for name in (
                "IsPinchZoomEnabled",
                "IsSwipeNavigationEnabled",
                "IsGeneralAutofillEnabled",
            ):
                assert settings.get(name) is False, (name, settings)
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
