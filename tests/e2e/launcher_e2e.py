#!/usr/bin/env python3
"""The whole launcher as a player meets it, under Xvfb: the real program of the
test build, the local demo service, a Discord-like peer on the runtime socket
and a WebSocket client on the game channel. Nothing inside the product knows it
is being tested: the window is driven with xdotool at the places the page lays
its controls out (fractions of the window, since the page scales with it).

Run it inside a private network namespace (see tests/CMakeLists.txt) so the
demo service's port, the game channel's ports and the single-instance socket
meet nothing else on the machine.

Usage: launcher_e2e.py LAUNCHER DEMO_ASSETS SHOTS_DIR [WINDOWS_PROBE]

WINDOWS_PROBE, a Windows program that notes the folder it ran in, lets one
scenario press Play through the real Wine in a Steam prefix made by wineboot.
"""
import functools
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))
from demo_service import serves_tls, start_demo_service  # noqa: E402
from desktop import Desktop  # noqa: E402
from discord_peer import DiscordPeer  # noqa: E402
from ws_client import WebSocketClient  # noqa: E402

TITLE = "Nimbo RP Launcher"
# The main screen's window on each screen size the tests use.
MAIN_SIZE = {(1920, 1080): (1108, 720), (1366, 768): (969, 630)}
SETTINGS = json.loads((ROOT / "config" / "settings.json").read_text())
ALLOWED_ORIGIN = SETTINGS["allowed_origin"]

# Where the page puts its controls, as fractions of the window (1280 x 832 design frame).
LAUNCH_BUTTON = (0.859, 0.900)
SETTINGS_BUTTON = (0.868, 0.075)
CLOSE_BUTTON = (0.962, 0.075)
OUTSIDE_PANELS = (0.30, 0.45)
NOTHING_THERE = (0.55, 0.30)  # the picture above the news and the play bar

LAUNCH_LOG = [
    "play_rage command started (server=127.0.0.1:22005)",
    "launch rage: resolving install directory",
    "launch rage: install directory resolved",
    "launch installed: preparing launch",
    "launch installed: killed 0 existing game process(es)",
    "launch installed: starting updater.exe",
    "launch installed: updater.exe start requested",
    "launch installed: launch flow completed",
    "play_rage command finished",
]


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def log_messages(path):
    """The messages of a log file, without their time stamps."""
    if not path.exists():
        return []
    return [line.split("] ", 1)[1] for line in path.read_text().splitlines()]


def launch_messages(path):
    """The launch flow's messages: the log without the start's Wine prefix line."""
    return [message for message in log_messages(path) if not message.startswith("wine prefix: ")]


class Session:
    """One launcher folder on one desktop, with the demo service and Discord."""

    def __init__(self, desktop, launcher, assets, work):
        self.desktop = desktop
        self.folder = work / "launcher"
        self.folder.mkdir()
        self.launcher = self.folder / "nimbo-launcher"
        shutil.copy2(launcher, self.launcher)
        self.assets = assets
        self.temp = work / "tmp"  # the launcher's temporary folder (TMPDIR)
        self.temp.mkdir(exist_ok=True)
        self.service = None
        self.service_log = work / "service.log"
        self.output = work / "launcher-output.log"
        self.output.unlink(missing_ok=True)
        self.process = None
        self.peer = DiscordPeer(desktop.env["XDG_RUNTIME_DIR"])

    def start_service(self, *options):
        self.service = start_demo_service(self.assets, self.service_log, *options)

    def service_requests(self):
        """The demo service's request lines so far, e.g. 'GET /meta.json HTTP/1.1" 200 -'."""
        return [
            line.split('"', 1)[1]
            for line in self.service_log.read_text().splitlines()
            if line.startswith("[demo service]") and line.count('"') >= 2
        ]

    def stop_service(self):
        self.service.terminate()
        self.service.wait()

    def start_launcher(self, accessible=False):
        env = self.desktop.accessible_env() if accessible else self.desktop.env
        env = dict(env, TMPDIR=str(self.temp))
        with self.output.open("ab") as output:
            self.process = subprocess.Popen(
                [str(self.launcher)],
                cwd=self.folder,
                env=env,
                stdout=output,
                stderr=subprocess.STDOUT,
            )

    def output_tail(self, lines=40):
        """The end of what the launchers of this session wrote to their terminal."""
        if not self.output.exists():
            return ""
        return "\n".join(self.output.read_text(errors="replace").splitlines()[-lines:])

    def main_window(self, timeout=90):
        """The launcher's visible window once the page has given it the main screen's size."""
        size = MAIN_SIZE[(self.desktop.width, self.desktop.height)]
        return self.desktop.wait_for_window(
            TITLE, timeout, lambda g: (g["width"], g["height"]) == size
        )

    def assert_centred(self, window):
        time.sleep(1)  # a late move would land within this
        g = self.desktop.geometry(window)
        size = MAIN_SIZE[(self.desktop.width, self.desktop.height)]
        expected = ((self.desktop.width - size[0]) // 2, (self.desktop.height - size[1]) // 2)
        assert (g["width"], g["height"]) == size, f"the main window is {g}"
        assert (
            abs(g["x"] - expected[0]) <= 1 and abs(g["y"] - expected[1]) <= 1
        ), f"the main window is at ({g['x']}, {g['y']}), not centred at {expected}"

    def click(self, window, point):
        geometry = self.desktop.geometry(window)
        self.desktop.click(
            geometry["x"] + int(geometry["width"] * point[0]),
            geometry["y"] + int(geometry["height"] * point[1]),
        )

    def close(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.service and self.service.poll() is None:
            self.stop_service()
        self.peer.close()


def news_titles():
    """The news cards' names: their titles as the page's content gives them,
    without the emoji, which the page draws but does not read out."""
    content = (ROOT / "ui" / "src" / "content.ts").read_text()
    return {
        " ".join(re.sub(r"[^\w’' ]", "", title).split())
        for title in re.findall(r'title: "([^"]+)"', content)
    }


def assert_news_cards_keep_their_shape(session, window):
    # Read from the real window's accessibility tree: Chromium lays the
    # cards out right, WebKitGTK did not once the window changed size while
    # hidden.
    geometry = session.desktop.geometry(window)
    titles = news_titles()
    cards = wait_until(
        lambda: [
            card
            for card in session.desktop.accessible_elements("link")
            if " ".join(card["name"].split()) in titles
        ]
        or None,
        30,
        "the news cards",
    )
    assert len(cards) == 2, f"{len(cards)} news cards are shown: {cards}"
    for card in cards:
        assert (
            abs(card["height"] - card["width"] * 220 / 210) <= 1
        ), f"a news card is {card['width']}x{card['height']}, not 210:220"
        assert card["width"] >= 0.14 * geometry["width"], f"a news card is too small: {card}"
        assert (
            geometry["x"] <= card["x"]
            and card["x"] + card["width"] <= geometry["x"] + geometry["width"]
            and geometry["y"] <= card["y"]
            and card["y"] + card["height"] <= geometry["y"] + geometry["height"]
        ), f"a news card {card} lies outside the window {geometry}"


def launcher_activity(online):
    return lambda a: "details" not in a and a.get("party", {}).get("size") == [
        online,
        SETTINGS["server_capacity"],
    ]


def scenario_start_install_launch_presence(session, shots):
    session.start_service()
    scheme = "https" if serves_tls(session.assets) else "http"
    assert f"serving on {scheme}://" in session.service_log.read_text(), "not the build's scheme"
    session.start_launcher()
    window = session.main_window()
    icon = session.desktop.run("xprop", "-id", str(window), "_NET_WM_ICON").stdout
    # GDK leaves out the 256-pixel image: X limits the property's size.
    for size in (16, 24, 32, 48, 64):
        assert f"Icon ({size} x {size})" in icon, f"no {size}x{size} window icon: {icon[:200]}"
    assert any(
        r.startswith("GET /latest.json?v=") and r.endswith('" 204 -')
        for r in session.service_requests()
    ), "the update check did not reach the service"
    time.sleep(1.5)  # let the first poll's figures paint
    session.desktop.screenshot(shots / "main-need-update.png")
    assert session.peer.wait_for_activity(
        launcher_activity(1234), 30
    ), "no launcher activity with 1234 online"

    session.click(window, LAUNCH_BUTTON)  # "Встановити"
    updater = session.folder / "mp" / "updater.exe"
    runs = session.folder / "mp" / "demo-runs.log"
    wait_until(
        lambda: updater.is_file() and runs.exists() and "VC_redist" in runs.read_text(),
        60,
        "the demo client to be installed with its runtime",
    )
    time.sleep(1.5)
    session.desktop.screenshot(shots / "main-ready.png")

    session.click(window, LAUNCH_BUTTON)  # "РОЗПОЧАТИ ГРУ"
    general_log = session.folder / "nimbo-launcher-log.log"
    wait_until(
        lambda: launch_messages(general_log) == LAUNCH_LOG, 30, "the launch flow's log lines"
    )
    prefix_lines = [m for m in log_messages(general_log) if m.startswith("wine prefix: ")]
    assert prefix_lines, "the start logged no Wine prefix"
    storage = session.folder / "mp" / "clientdata" / "cef" / "clientdata" / "storage.json"
    assert storage.is_file(), "storage.json was not written"
    assert "127.0.0.1" in storage.read_text() and "22005" in storage.read_text()
    wait_until(
        lambda: "updater.exe ran in " + str(session.folder / "mp") in runs.read_text(),
        30,
        "the stand-in updater to run in the install directory",
    )
    wait_until(
        lambda: not session.desktop.windows(TITLE), 15, "the window to hide after the launch"
    )

    client = WebSocketClient(48655, ALLOWED_ORIGIN)
    client.send_text(
        json.dumps(
            {"type": "status", "playerId": 77, "text": "Патрулює місто", "startedAt": 1767225600000}
        )
    )
    in_game = session.peer.wait_for_activity(
        lambda a: a.get("details") == "ID 77 • Патрулює місто", 30
    )
    assert in_game, "no in-game activity"
    assert in_game["timestamps"] == {"start": 1767225600000}
    count_before = len(session.peer.activities())
    client.close()
    wait_until(
        lambda: any(launcher_activity(1234)(a) for a in session.peer.activities()[count_before:]),
        30,
        "the launcher activity after the game channel closed",
    )


def scenario_second_start_close_to_tray_and_quit(session, shots):
    # The window is hidden after the launch; a second start brings it back.
    second = subprocess.run(
        [str(session.launcher)],
        cwd=session.folder,
        env=session.desktop.env,
        timeout=60,
        capture_output=True,
    )
    assert second.returncode == 0, f"second start ended with {second.returncode}"
    window = session.main_window(timeout=15)
    assert len(session.desktop.windows(TITLE)) == 1, "a second window appeared"

    session.click(window, SETTINGS_BUTTON)
    time.sleep(1)
    session.desktop.screenshot(shots / "settings-open.png")
    session.click(window, OUTSIDE_PANELS)  # a press outside closes the settings panel
    time.sleep(1)

    # "Згортати лаунчер після закриття" is on by default: closing hides the window.
    session.click(window, CLOSE_BUTTON)
    wait_until(lambda: not session.desktop.windows(TITLE), 15, "the window to hide on close")
    time.sleep(1)
    assert session.process.poll() is None, "the launcher ended although close-to-tray is on"

    # A left click on the icon brings the hidden window back; the menu's items work.
    assert session.desktop.activate_tray_icon(), "no tray icon answered a click"
    window = session.main_window(timeout=15)
    session.click(window, CLOSE_BUTTON)
    wait_until(lambda: not session.desktop.windows(TITLE), 15, "the window to hide on close")
    assert session.desktop.choose_tray_item("Відкрити"), "no tray icon with «Відкрити»"
    session.main_window(timeout=15)
    assert session.desktop.choose_tray_item("Зачинити"), "no tray icon with «Зачинити»"
    wait_until(lambda: session.process.poll() is not None, 15, "the launcher to end on «Зачинити»")
    assert session.process.returncode == 0


def scenario_install_error(session, shots):
    session.start_service()
    session.start_launcher()
    window = session.main_window()
    session.stop_service()
    time.sleep(1)  # the window settles where it is centred before the click
    session.click(window, LAUNCH_BUTTON)  # "Встановити", with the service gone
    # The download is tried again after 2, 5 and 15 s before the error shows.
    box = wait_until(
        lambda: [w for w in session.desktop.windows(TITLE) if w != window], 90, "the error box"
    )[0]
    time.sleep(0.5)
    session.desktop.screenshot(shots / "install-error.png")
    errors = log_messages(session.folder / "nimbo-launcher-errors.log")
    assert errors == ["Помилка #4. Зверніться до розробника!"], errors
    box_geometry = session.desktop.geometry(box)  # its one OK button spans the bottom
    session.desktop.click(
        box_geometry["x"] + box_geometry["width"] // 2,
        box_geometry["y"] + box_geometry["height"] - 15,
    )
    wait_until(
        lambda: window in session.desktop.windows(TITLE)
        and len(session.desktop.windows(TITLE)) == 1,
        15,
        "the error box to close",
    )
    assert not (session.folder / "mp").exists()


def scenario_quit_while_error_box_open(session, shots):
    session.start_service()
    session.start_launcher()
    window = session.main_window()
    session.stop_service()
    time.sleep(1)
    session.click(window, LAUNCH_BUTTON)  # "Встановити", with the service gone
    wait_until(
        lambda: [w for w in session.desktop.windows(TITLE) if w != window], 90, "the error box"
    )
    assert session.desktop.choose_tray_item("Зачинити"), "no tray icon with «Зачинити»"
    # The launcher ends at once, but an address-sanitized process with WebKit's
    # threads can take seconds to be gone on a busy machine.
    wait_until(
        lambda: session.process.poll() is not None, 30, "the launcher to end with its box open"
    )
    assert session.process.returncode == 0
    assert not session.desktop.windows(TITLE), "a window outlived the launcher"


def scenario_self_update(session, shots):
    session.start_service("--offer-update", "99.0.0", "--update-seconds", "6")
    session.start_launcher()
    session.desktop.wait_for_window(TITLE, 60)  # the start screen, shown as the download starts
    time.sleep(3)
    session.desktop.screenshot(shots / "start-updating.png")
    wait_until(
        lambda: session.process.poll() is not None,
        90,
        "the launcher to end after handing over to the installer",
    )
    assert session.process.returncode == 0, f"the launcher ended with {session.process.returncode}"
    requests = session.service_requests()
    assert any(
        r.startswith("GET /latest.json?v=") and r.endswith('" 200 -') for r in requests
    ), requests
    assert any(
        r.startswith("GET /update.zip ") and r.endswith('" 200 -') for r in requests
    ), requests
    installer_log = session.temp / "nimbo-demo-installer.log"
    ran = wait_until(
        lambda: installer_log.exists() and installer_log.read_text(),
        30,
        "the verified installer to run",
    )
    assert ran.startswith("installer ran with: /S /R /UPDATE /ARGS"), ran
    installers = list(session.temp.glob("nimbo-update-*/nimbo-launcher-setup.exe"))
    assert len(installers) == 1, installers


def scenario_refused_update(session, shots):
    # An update signed with a key the build does not trust is never started;
    # the page shows the main screen as if there were none.
    session.start_service("--offer-update", "99.0.0", "--foreign-key")
    session.start_launcher(accessible=True)
    window = session.main_window()
    session.assert_centred(window)
    assert_news_cards_keep_their_shape(session, window)
    requests = session.service_requests()
    assert any(r.startswith("GET /update.zip ") for r in requests), requests
    assert not (session.temp / "nimbo-demo-installer.log").exists(), "a refused installer ran"
    assert not list(session.temp.glob("nimbo-update-*")), "a refused installer was written"
    assert session.process.poll() is None


def scenario_slow_update_check(session, shots):
    # The start screen is shown before the check answers; the main screen's
    # window must still end centred at its own size.
    session.start_service("--check-seconds", "3")
    session.start_launcher(accessible=True)
    session.desktop.wait_for_window(TITLE, 30)
    window = session.main_window()
    session.assert_centred(window)
    assert_news_cards_keep_their_shape(session, window)


def web_processes(parent):
    """The WebKit web processes the launcher `parent` started."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
            command = (entry / "cmdline").read_bytes()
        except OSError:
            continue
        parent_pid = int(stat.rsplit(")", 1)[1].split()[1])
        if parent_pid == parent and b"WebKitWebProcess" in command:
            found.append(int(entry.name))
    return found


def scenario_page_process_dies(session, shots):
    # A web process that dies takes the page with it: the launcher loads the
    # page again, which starts over (a new update check) and ends on the main
    # screen, instead of leaving the player a blank window.
    session.start_service()
    session.start_launcher()
    session.main_window()

    def checks():
        return sum(r.startswith("GET /latest.json?v=") for r in session.service_requests())

    before = checks()
    killed = web_processes(session.process.pid)
    assert killed, "no web process under the launcher"
    for pid in killed:
        os.kill(pid, signal.SIGKILL)
    wait_until(lambda: checks() > before, 60, "the page to start again")
    window = session.main_window()
    session.assert_centred(window)
    assert session.process.poll() is None
    assert not set(killed) & set(web_processes(session.process.pid))


# The install's progress track, as fractions of the window.
PROGRESS_TRACK = (0.16, 0.46, 0.9375)


def scenario_service_with_another_certificate(session, shots):
    """Someone else on the service's address, with a certificate of their own:
    neither the launcher's requests nor the page's get past the handshake."""
    impostor = session.temp / "impostor"
    shutil.copytree(session.assets, impostor)
    subprocess.run(
        ["openssl", "req", "-x509", "-noenc", "-newkey", "ec", "-pkeyopt",
         "ec_paramgen_curve:prime256v1", "-keyout", str(impostor / "demo-service.key"),
         "-out", str(impostor / "demo-service.crt"), "-days", "2", "-subj", "/CN=impostor",
         "-addext", "subjectAltName=IP:127.0.0.1"],
        check=True, capture_output=True,
    )  # fmt: skip
    session.assets = impostor
    session.start_service()
    session.start_launcher()
    session.main_window()  # a failed update check lets the start go on, as offline
    wait_until(
        lambda: session.service_log.read_text().count(" connection from ") >= 2,
        30,
        "both the update check and the page's request to meet the certificate",
    )
    time.sleep(2)  # the page's first poll has had its chance
    session.desktop.screenshot(shots / "service-with-another-certificate.png")
    assert session.service_requests() == [], session.service_requests()


def progress_fill(session, window):
    """How many pixels of the install's track are filled with its yellow."""
    g = session.desktop.geometry(window)
    left, right, y = PROGRESS_TRACK
    row = session.desktop.row_pixels(
        g["x"] + int(g["width"] * left),
        g["y"] + int(g["height"] * y),
        int(g["width"] * (right - left)),
    )
    return sum(1 for r, green, b in row if r > 200 and 150 < green < 230 and b < 110)


def scenario_install_progress(session, shots):
    # The archive arrives over several seconds: the bar the player sees must
    # fill step by step through the download, and the install must end.
    session.start_service("--install-seconds", "8")
    session.start_launcher()
    window = session.main_window()
    time.sleep(1)
    session.click(window, LAUNCH_BUTTON)  # "Встановити"
    fills = []
    updater = session.folder / "mp" / "updater.exe"
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and not updater.is_file():
        fill = progress_fill(session, window)
        if fill and (not fills or fill != fills[-1]):
            fills.append(fill)
            if len(fills) == 3:
                session.desktop.screenshot(shots / "main-installing.png")
        time.sleep(0.3)
    # The moving bar of an install without figures never covers more than 40 %.
    track = int(session.desktop.geometry(window)["width"] * (PROGRESS_TRACK[1] - PROGRESS_TRACK[0]))
    assert (
        len(fills) >= 3 and fills == sorted(fills) and fills[-1] >= 0.6 * track
    ), f"the install's bar filled {fills} of {track} pixels"
    wait_until(updater.is_file, 30, "the installed client")


def scenario_install_resumes(session, shots):
    # The connection drops halfway through the archive: the install must go on
    # from where it stopped, not start over, and end with the client in place.
    session.start_service("--cut-install-once")
    session.start_launcher()
    window = session.main_window()
    time.sleep(1)
    session.click(window, LAUNCH_BUTTON)  # "Встановити"
    updater = session.folder / "mp" / "updater.exe"
    wait_until(updater.is_file, 60, "the client installed after the broken download")
    archive = [r for r in session.service_requests() if r.startswith("GET /20260530.zip ")]
    assert (
        len(archive) == 2 and archive[0].endswith('" 200 -') and archive[1].endswith('" 206 -')
    ), f"the archive was not continued with a range: {archive}"


class SteamPrefix:
    """A Steam library in the desktop's home whose GTA V prefix wineboot made,
    run by a Proton stand-in that hands programs to the real Wine as Proton
    does. The game itself is not there: the player has to choose the prefix."""

    def __init__(self, home):
        self.steam = home / ".local/share/Steam"
        self.compat = self.steam / "steamapps/compatdata/271590"
        self.path = self.compat / "pfx"
        self.proton = self.steam / "steamapps/common/Proton 9.0"

    def __enter__(self):
        steamapps = self.steam / "steamapps"
        self.path.mkdir(parents=True)
        (steamapps / "libraryfolders.vdf").write_text(
            f'"libraryfolders" {{ "0" {{ "path" "{self.steam}" "apps" {{ "271590" "1" }} }} }}\n'
        )
        (steamapps / "appmanifest_271590.acf").write_text(
            '"AppState" { "appid" "271590" "installdir" "Grand Theft Auto V" }\n'
        )
        self.proton.mkdir(parents=True)
        script = self.proton / "proton"
        script.write_text(
            "#!/bin/sh\n"
            '[ "$1" = run ] || exit 64\n'
            "shift\n"
            'export WINEPREFIX="$STEAM_COMPAT_DATA_PATH/pfx" WINEDEBUG=-all\n'
            'exec wine "$@"\n'
        )
        script.chmod(0o755)
        (self.compat / "config_info").write_text(
            f"9.0-203\n{self.proton}/files/share/fonts/\n{self.proton}/files/lib/\n"
        )
        self.wine("wineboot", "-i")
        assert (self.path / "drive_c/windows").is_dir(), "wineboot made no prefix"
        return self

    def wine(self, *command):
        env = dict(os.environ, WINEPREFIX=str(self.path), WINEDEBUG="-all")
        subprocess.run(
            command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300
        )

    def __exit__(self, *exc):
        self.wine("wineserver", "-k")
        shutil.rmtree(self.steam, ignore_errors=True)


def click_button(session, name_starts):
    """Clicks the middle of the page's button whose accessible name starts with `name_starts`."""
    button = wait_until(
        lambda: next(
            (
                b
                for b in session.desktop.accessible_elements("button")
                if b["name"].startswith(name_starts) and b["width"] > 0
            ),
            None,
        ),
        30,
        f"the button «{name_starts}»",
    )
    session.desktop.click(button["x"] + button["width"] // 2, button["y"] + button["height"] // 2)


def scenario_chosen_prefix_plays_through_real_wine(session, shots, probe):
    # WINEPREFIX wins the start's choice: the Steam prefix holds no game. The
    # player chooses it in the settings panel, and Play then runs the client
    # there through Proton and the real Wine.
    with SteamPrefix(session.desktop.home) as steam:
        session.start_service()
        session.start_launcher(accessible=True)
        window = session.main_window()
        time.sleep(1)
        session.click(window, LAUNCH_BUTTON)  # "Встановити"
        updater = session.folder / "mp" / "updater.exe"
        wait_until(updater.is_file, 60, "the demo client to be installed")
        time.sleep(1)
        shutil.copyfile(probe, updater)  # the client's updater, a real Windows program

        session.click(window, SETTINGS_BUTTON)
        click_button(session, "Змінити")
        click_button(session, "Steam · Proton 9.0")
        choice = session.folder / "nimbo-launcher-wine-prefix.json"
        wait_until(
            lambda: choice.exists() and str(steam.path) in choice.read_text(),
            30,
            "the choice of the Steam prefix to be kept",
        )
        time.sleep(1)
        session.desktop.screenshot(shots / "settings-wine-prefix-chosen.png")
        session.click(window, OUTSIDE_PANELS)
        time.sleep(1)

        session.click(window, LAUNCH_BUTTON)  # "РОЗПОЧАТИ ГРУ"
        note = steam.path / "drive_c" / "nimbo-probe.txt"
        wait_until(note.exists, 120, "the client's updater to run in the chosen prefix")
        folder = note.read_bytes().decode("utf-16-le").splitlines()[0]
        # Wine shows the launcher's folder through drive Z:.
        expected = "Z:" + str(session.folder / "mp").replace("/", "\\")
        assert folder.lower() == expected.lower(), f"the updater ran in {folder}, not {expected}"
        messages = log_messages(session.folder / "nimbo-launcher-log.log")
        assert (
            f"wine prefix: the player chose {steam.path} (steam, Proton 9.0)" in messages
        ), messages


# The main screen's controls in the order Tab reaches them, as a screen reader
# names them: the header's links and buttons, the news, then the install.
TAB_ORDER = [
    ("link", "САЙТ"),
    ("link", "МАГАЗИН"),
    ("link", "ФОРУМ"),
    ("link", "TikTok"),
    ("link", "Telegram"),
    ("link", "Instagram"),
    ("link", "YouTube"),
    ("link", "Discord"),
    ("button", "Налаштування"),
    ("button", "Згорнути"),
    ("button", "Закрити"),
    ("button", "Наступні новини"),
    ("link", "ПРЕМ’ЄРА ЛІТНЬОГО ОНОВЛЕННЯ"),
    ("link", "ПРЕМ’ЄРА ЛІТНЬОГО BATTLE PASS"),
    ("button", "ВСТАНОВИТИ"),
]


def focus_after(session, key):
    """Presses `key` and returns the element that then has the focus, as (role, name)."""
    session.desktop.key(key)
    element = wait_until(session.desktop.focused_element, 10, f"a focused element after {key}")
    return element["role"], element["name"]


def inside(box, element):
    return (
        box["x"] <= element["x"] + element["width"] // 2 <= box["x"] + box["width"]
        and box["y"] <= element["y"] + element["height"] // 2 <= box["y"] + box["height"]
    )


def scenario_keyboard_and_screen_reader(session, shots):
    # The player reaches everything with Tab in the order of the layout, the
    # settings dialog keeps the focus until Escape hands it back to the gear,
    # and the install's end is read out.
    session.start_service()
    session.start_launcher(accessible=True)
    window = session.main_window()
    time.sleep(1.5)
    session.click(window, NOTHING_THERE)  # the page takes the keyboard
    walked = [focus_after(session, "Tab") for _ in TAB_ORDER]
    assert walked == TAB_ORDER, f"Tab walked {walked}"

    for _ in range(len(TAB_ORDER) - 1 - TAB_ORDER.index(("button", "Налаштування"))):
        session.desktop.key("shift+Tab")
    wait_until(
        lambda: (session.desktop.focused_element() or {}).get("name") == "Налаштування",
        10,
        "Shift+Tab back to the gear",
    )
    assert focus_after(session, "Return") == ("button", "Закрити налаштування")
    dialog = wait_until(
        lambda: [
            d for d in session.desktop.accessible_elements("dialog") if d["name"] == "Налаштування"
        ],
        10,
        "the settings dialog",
    )[0]
    for _ in range(8):  # round the dialog's controls and past its end
        session.desktop.key("Tab")
        focused = wait_until(session.desktop.focused_element, 10, "a focused element")
        assert inside(dialog, focused), f"Tab left the settings dialog for {focused}"
    assert focus_after(session, "Escape") == ("button", "Налаштування")
    assert not session.desktop.accessible_elements("dialog"), "the dialog stayed open"

    session.click(window, LAUNCH_BUTTON)  # "Встановити"
    wait_until(
        lambda: any(
            "Мультиплеєр встановлено" in (s.get("text") or "")
            for s in session.desktop.accessible_elements("status")
        ),
        60,
        "the install's end to be read out",
    )


# (name, body, whether it starts from a fresh launcher folder)
SCENARIOS = [
    ("start, install, launch and presence", scenario_start_install_launch_presence, True),
    ("second start, close to tray and quit", scenario_second_start_close_to_tray_and_quit, False),
    ("install error", scenario_install_error, True),
    ("quit while an error box is open", scenario_quit_while_error_box_open, True),
    ("self-update", scenario_self_update, True),
    ("refused update", scenario_refused_update, True),
    ("slow update check", scenario_slow_update_check, True),
    ("the page's web process dies", scenario_page_process_dies, True),
    ("install progress", scenario_install_progress, True),
    ("install resumes", scenario_install_resumes, True),
    ("keyboard and screen reader", scenario_keyboard_and_screen_reader, True),
]


def scenario_close_without_tray_host(session, shots):
    # No panel shows tray icons here: a hidden window would be lost, so
    # closing it with close-to-tray on leaves it on the task bar.
    session.start_service()
    session.start_launcher()
    window = session.main_window()
    session.click(window, CLOSE_BUTTON)
    time.sleep(2)
    assert session.process.poll() is None, "the launcher ended although close-to-tray is on"
    # Without a window manager an iconified window stays mapped; a hidden one would not.
    assert session.desktop.windows(
        TITLE
    ), "the window was hidden with no tray icon to bring it back"


# The window's placement on a smaller screen, where the page picks a smaller size.
SMALL_SCREEN_SCENARIOS = [
    ("refused update on 1366x768", scenario_refused_update, True),
    ("slow update check on 1366x768", scenario_slow_update_check, True),
]


def run_scenarios(desktop, scenarios, launcher, assets, shots, work):
    """Runs each scenario on `desktop`; returns (passed, failed)."""
    passed = failed = 0
    session = None
    try:
        for name, scenario, fresh in scenarios:
            if fresh or session is None:
                if session:
                    session.close()
                shutil.rmtree(work / "launcher", ignore_errors=True)
                shutil.rmtree(work / "tmp", ignore_errors=True)
                session = Session(desktop, launcher, assets, work)
            try:
                scenario(session, shots)
                print(f"ok: {name}", flush=True)
                passed += 1
            except Exception:  # noqa: BLE001 - report and go on with the next
                print(f"FAILED: {name}", flush=True)
                traceback.print_exc()
                print(f"the launcher's output:\n{session.output_tail()}", flush=True)
                desktop.screenshot(shots / f"failed-{name.replace(' ', '-')}.png")
                failed += 1
    finally:
        if session:
            session.close()
    return passed, failed


def main():
    launcher, assets, shots = (pathlib.Path(a).resolve() for a in sys.argv[1:4])
    shots.mkdir(parents=True, exist_ok=True)
    scenarios = list(SCENARIOS)
    probe = pathlib.Path(sys.argv[4]) if len(sys.argv) > 4 else None
    if probe and probe.is_file() and shutil.which("wine"):
        scenarios.append(
            (
                "chosen prefix plays through the real Wine",
                functools.partial(scenario_chosen_prefix_plays_through_real_wine, probe=probe),
                True,
            )
        )
    else:
        print("skipped: chosen prefix plays through the real Wine (no Wine or no Windows probe)")
    if serves_tls(assets):
        scenarios.append(
            ("service with another certificate", scenario_service_with_another_certificate, True)
        )
    else:
        print("skipped: service with another certificate (this build speaks plain HTTP to it)")
    passed = failed = 0
    work = pathlib.Path(tempfile.mkdtemp(prefix="nimbo-e2e-"))
    try:
        for (width, height, tray), scenarios in (
            ((1920, 1080, True), scenarios),
            ((1366, 768, True), SMALL_SCREEN_SCENARIOS),
            (
                (1920, 1080, False),
                [("close without a tray host", scenario_close_without_tray_host, True)],
            ),
        ):
            shutil.rmtree(work / "home", ignore_errors=True)
            with Desktop(work / "home", width, height, tray) as desktop:
                done, broken = run_scenarios(desktop, scenarios, launcher, assets, shots, work)
                passed, failed = passed + done, failed + broken
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
