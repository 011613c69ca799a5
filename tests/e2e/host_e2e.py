#!/usr/bin/env python3
"""End-to-end checks of the real launcher under Xvfb.

The launcher built with the driver page (nimbo-launcher-e2e) takes its steps
from a loopback HTTP service on the build's service origin: the page fetches
the next step, runs it through window.__nimbo, and posts the outcome back.
The window is observed from outside with xdotool. The whole run happens in a
private network namespace, so neither the service port nor the launcher's
single-instance socket meets anything else on the machine.
"""

import argparse
import http.server
import json
import os
import queue
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.parse

WINDOW_ROLE = "main"
TITLE = "Nimbo RP Launcher"


class Service:
    """The service origin (steps out, results in) and a foreign origin that counts hits."""

    def __init__(self, origin, assets):
        parsed = urllib.parse.urlparse(origin)
        self.port = parsed.port
        self.steps = queue.Queue()
        self.results = {}
        self.results_changed = threading.Condition()
        self.foreign_hits = 0
        self.service_hits = 0
        self.next_id = 0
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self, status, body):
                data = body.encode()
                self.send_response(status)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_GET(self):
                if self.server.server_port != service.port:
                    service.foreign_hits += 1
                    return self.answer(200, "{}")
                if self.path == "/next":
                    steps = service.steps  # a later reset must not hand its steps to a stale page
                    try:
                        step = steps.get(timeout=10)
                    except queue.Empty:
                        step = {"kind": "wait"}
                    return self.answer(200, json.dumps(step))
                # The launcher's own update check at start also reaches the
                # service; only the page's requests are counted.
                if not self.path.startswith("/latest.json"):
                    service.service_hits += 1
                return self.answer(200, '{"online": 1}')

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = json.loads(self.rfile.read(length) or b"{}")
                with service.results_changed:
                    service.results.setdefault(body.get("id"), []).append(body)
                    service.results_changed.notify_all()
                self.answer(200, "{}")

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = True

            def handle_error(self, request, client_address):
                pass  # a page that was ended mid-request; nothing to report

        self.servers = [
            Server(("127.0.0.1", self.port), Handler),
            Server(("127.0.0.1", self.port + 1), Handler),
        ]
        if parsed.scheme == "https":
            # The build trusts the certificate its demo assets hold, and only that.
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(
                os.path.join(assets, "demo-service.crt"), os.path.join(assets, "demo-service.key")
            )
            self.servers[0].socket = context.wrap_socket(
                self.servers[0].socket, server_side=True, do_handshake_on_connect=False
            )
        for server in self.servers:
            threading.Thread(target=server.serve_forever, daemon=True).start()
        self.foreign_origin = f"http://127.0.0.1:{self.port + 1}"
        self.origin = origin

    def wait_result(self, key, count=1, timeout=20):
        deadline = time.monotonic() + timeout
        with self.results_changed:
            while len(self.results.get(key, [])) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no result for {key!r} within {timeout} s")
                self.results_changed.wait(left)
            return self.results[key][count - 1]

    def step(self, kind, name=None, args=None, url=None, timeout=20):
        self.next_id += 1
        step_id = f"step-{self.next_id}"
        self.steps.put({"id": step_id, "kind": kind, "name": name, "args": args, "url": url})
        return self.wait_result(step_id, timeout=timeout)

    def reset(self):
        self.steps = queue.Queue()
        with self.results_changed:
            self.results.clear()
        self.foreign_hits = 0
        self.service_hits = 0


class Launcher:
    def __init__(self, executable, home):
        self.executable = executable
        self.home = home
        self.env = dict(os.environ)
        self.env.update(
            {
                "HOME": home,
                "XDG_DATA_HOME": os.path.join(home, "data"),
                "XDG_CACHE_HOME": os.path.join(home, "cache"),
                "XDG_CONFIG_HOME": os.path.join(home, "config"),
                "XDG_RUNTIME_DIR": os.path.join(home, "run"),
                # No session bus, as on a bare CI machine: the launcher must start anyway.
                "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(home, "no-bus"),
                "NO_AT_BRIDGE": "1",
                "ASAN_OPTIONS": "detect_leaks=0",
            }
        )
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)

    def start(self, tag="launcher"):
        log = open(os.path.join(self.home, f"{tag}.log"), "ab")
        return subprocess.Popen(
            [self.executable], env=self.env, stdout=log, stderr=log, stdin=subprocess.DEVNULL
        )


def xdotool(*args):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    return result.stdout.split()


def main_windows(visible_only=False):
    """The windows of role "main" (the client leader and the tray carry the title too)."""
    args = ["search"] + (["--onlyvisible"] if visible_only else []) + ["--name", f"^{TITLE}$"]
    found = []
    for window in xdotool(*args):
        role = subprocess.run(
            ["xprop", "-id", window, "WM_WINDOW_ROLE"], capture_output=True, text=True
        ).stdout
        if f'"{WINDOW_ROLE}"' in role:
            found.append(window)
    return found


def wait_for(predicate, timeout=10, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def geometry(window):
    values = {}
    for line in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True
    ).stdout.splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value) if value.isdigit() else value
    return values


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def stop(process):
    if process.poll() is None:
        process.kill()
        process.wait()


class Scenarios:
    def __init__(self, options, service, workdir):
        self.options = options
        self.service = service
        self.workdir = workdir
        self.count = 0

    def fresh_launcher(self, executable=None):
        self.count += 1
        home = os.path.join(self.workdir, f"home-{self.count}")
        os.makedirs(home)
        self.service.reset()
        return Launcher(executable or self.options.launcher, home)

    def start_driven(self):
        launcher = self.fresh_launcher()
        process = launcher.start()
        self.service.wait_result("ready", timeout=30)
        return launcher, process

    def test_window_hidden_at_start_then_shown_by_the_page(self):
        launcher, process = self.start_driven()
        try:
            windows = main_windows()
            expect(len(windows) == 1, f"one main window expected, found {windows}")
            expect(
                main_windows(visible_only=True) == [],
                "the window is visible before the page shows it",
            )
            self.expect_answer(self.service.step("host", "window.show"), None)
            wait_for(lambda: main_windows(visible_only=True) == windows, what="the window to show")
            size = geometry(windows[0])
            expect((size.get("WIDTH"), size.get("HEIGHT")) == (450, 430), f"size {size}")
            self.expect_answer(self.service.step("host", "app.version"), self.options.version)
            subprocess.run(
                [
                    "import",
                    "-window",
                    "root",
                    os.path.join(self.options.artifacts, "e2e-window.png"),
                ]
            )
        finally:
            stop(process)

    def test_page_comes_from_the_embedded_files_under_its_policy(self):
        launcher, process = self.start_driven()
        try:
            probe = self.service.step("probe")["value"]
            expect(probe["location"] == "nimbo://app/index.html", f"location {probe['location']}")
            expect(
                probe["nonceStyleApplied"], "the inline style with the load's nonce did not apply"
            )
            expect(
                not probe["styleWithoutNonceApplied"], "a style element without the nonce applied"
            )
            expect(probe["bridgeFrozen"], "window.__nimbo can be changed by the page")
        finally:
            stop(process)

    def test_command_round_trips(self):
        launcher, process = self.start_driven()
        try:
            self.expect_answer(
                self.service.step("invoke", "set_minimize_to_tray_on_close", {"enabled": True}),
                None,
            )
            self.expect_refusal(
                self.service.step("invoke", "set_minimize_to_tray_on_close", {"enabled": "yes"}),
                "enabled",
            )
            self.expect_refusal(self.service.step("invoke", "Open_Log_Folder"), "Open_Log_Folder")
            self.expect_answer(self.service.step("invoke", "hide_main_window_to_tray"), None)
        finally:
            stop(process)

    def test_policy_blocks_foreign_origins_and_allows_the_service(self):
        launcher, process = self.start_driven()
        try:
            foreign = self.service.step("fetch", url=self.service.foreign_origin + "/data")
            expect(not foreign["ok"], f"the foreign fetch went through: {foreign}")
            expect(self.service.foreign_hits == 0, "the foreign origin was reached")
            allowed = self.service.step("fetch", url=self.service.origin + "/meta.json")
            expect(
                allowed == {"id": allowed["id"], "ok": True, "value": 200},
                f"service fetch: {allowed}",
            )
            expect(self.service.service_hits == 1, "the service origin was not reached")
        finally:
            stop(process)

    def test_operations_outside_the_allow_list_are_refused(self):
        launcher, process = self.start_driven()
        try:
            self.expect_answer(self.service.step("host", "window.show"), None)
            windows = main_windows(visible_only=True)
            wait_for(lambda: main_windows(visible_only=True) != [], what="the window to show")
            windows = main_windows(visible_only=True)
            before = geometry(windows[0])
            for name in (
                "window.maximize",
                "window.setPosition",
                "window.setDecorations",
                "fs.readFile",
            ):
                self.expect_refusal(self.service.step("host", name), name)
            self.expect_refusal(
                self.service.step("host", "opener.open", {"url": "file:///etc/passwd"}), "url"
            )
            time.sleep(0.3)
            expect(geometry(windows[0]) == before, "a refused operation changed the window")
        finally:
            stop(process)

    def test_second_start_brings_the_window_forward_and_exits(self):
        launcher, process = self.start_driven()
        try:
            expect(main_windows(visible_only=True) == [], "the window should start hidden")
            second = launcher.start("second")
            expect(second.wait(timeout=20) == 0, "the second start did not end cleanly")
            wait_for(
                lambda: len(main_windows(visible_only=True)) == 1,
                what="the first window to come forward",
            )
            expect(len(main_windows()) == 1, f"windows after a second start: {main_windows()}")
            expect(process.poll() is None, "the first instance ended")
        finally:
            stop(process)

    def test_close_keeps_running_with_close_to_tray_and_ends_without(self):
        launcher, process = self.start_driven()
        try:
            self.service.step("host", "window.show")
            wait_for(lambda: main_windows(visible_only=True) != [], what="the window to show")
            self.expect_answer(
                self.service.step("invoke", "set_minimize_to_tray_on_close", {"enabled": True}),
                None,
            )
            self.expect_answer(self.service.step("host", "window.close"), None)
            time.sleep(1)
            expect(process.poll() is None, "the process ended although close-to-tray is on")
            # No session bus here, so no tray icon could bring a hidden window
            # back: it is minimised instead, which leaves it mapped without a
            # window manager.
            expect(
                main_windows(visible_only=True) != [],
                "the window was hidden with no tray to reach it",
            )
            self.expect_answer(
                self.service.step("invoke", "set_minimize_to_tray_on_close", {"enabled": False}),
                None,
            )
            self.service.steps.put({"id": "close", "kind": "host", "name": "window.close"})
            expect(
                process.wait(timeout=20) == 0,
                "closing without close-to-tray did not end the process cleanly",
            )
        finally:
            stop(process)

    def test_restart_starts_a_successor_that_is_not_turned_away(self):
        launcher, process = self.start_driven()
        successor_pid = None
        try:
            self.service.steps.put({"id": "restart", "kind": "host", "name": "process.restart"})
            expect(process.wait(timeout=20) == 0, "the restarting instance did not end cleanly")
            self.service.wait_result("ready", count=2, timeout=30)
            wait_for(lambda: len(main_windows()) == 1, what="the successor's window")
            successor_pid = int(xdotool("getwindowpid", main_windows()[0])[0])
            expect(successor_pid != process.pid, "the window still belongs to the old process")
        finally:
            stop(process)
            if successor_pid:
                os.kill(successor_pid, 9)
                wait_for(lambda: main_windows() == [], what="the successor's window to go")

    def test_product_page_shows_the_window(self):
        launcher = self.fresh_launcher(self.options.product)
        process = launcher.start("product")
        try:
            wait_for(
                lambda: len(main_windows(visible_only=True)) == 1,
                timeout=30,
                what="the product page to show the window",
            )
            time.sleep(1.5)
            subprocess.run(
                [
                    "import",
                    "-window",
                    "root",
                    os.path.join(self.options.artifacts, "product-window.png"),
                ]
            )
            expect(process.poll() is None, "the product launcher ended")
        finally:
            stop(process)

    @staticmethod
    def expect_answer(result, value):
        expect(
            result.get("ok") is True and result.get("value") == value,
            f"expected {value!r}, got {result}",
        )

    @staticmethod
    def expect_refusal(result, fragment):
        expect(
            result.get("ok") is False and fragment in result.get("error", ""),
            f"expected a refusal naming {fragment!r}, got {result}",
        )


def run_inside(options):
    subprocess.run(["ip", "link", "set", "lo", "up"], check=False)
    service = Service(options.service_origin, options.service_assets)
    workdir = tempfile.mkdtemp(prefix="nimbo-e2e-")
    scenarios = Scenarios(options, service, workdir)
    names = sorted(name for name in dir(scenarios) if name.startswith("test_"))
    if options.only:
        names = [name for name in names if options.only in name]
    passed = failed = 0
    for name in names:
        started = time.monotonic()
        try:
            getattr(scenarios, name)()
            passed += 1
            print(f"PASS {name} ({time.monotonic() - started:.1f} s)", flush=True)
        except Exception:
            failed += 1
            print(f"FAIL {name}", flush=True)
            traceback.print_exc()
            for log in sorted(os.listdir(workdir)):
                for entry in sorted(os.listdir(os.path.join(workdir, log))):
                    if entry.endswith(".log"):
                        with open(os.path.join(workdir, log, entry), errors="replace") as text:
                            print(f"--- {log}/{entry}\n{text.read()[-4000:]}")
    if failed == 0:
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"{passed} passed, {failed} failed", flush=True)
    return 0 if failed == 0 else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--product", required=True)
    parser.add_argument("--service-origin", required=True)
    parser.add_argument("--service-assets", default="", help="the demo assets, for an https origin")
    parser.add_argument("--version", required=True, help="the launcher's configured version")
    parser.add_argument("--artifacts", default=os.getcwd())
    parser.add_argument("--only", default="")
    parser.add_argument("--inside", action="store_true")
    options = parser.parse_args()
    if options.inside:
        return run_inside(options)
    # A private network namespace (own loopback, own abstract sockets) and a
    # private X server. The scenarios leave it without clients between them:
    # without -noreset it resets then, and a launcher started during the reset
    # cannot open the display.
    inner = [sys.executable, os.path.abspath(__file__), "--inside", *sys.argv[1:]]
    xvfb = ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24 -noreset", *inner]
    if subprocess.run(["unshare", "--net", "true"], capture_output=True).returncode == 0:
        return subprocess.run(["unshare", "--net", "--", *xvfb]).returncode
    print("note: no private network namespace; sharing the machine's loopback", flush=True)
    return subprocess.run(xvfb).returncode


if __name__ == "__main__":
    sys.exit(main())
