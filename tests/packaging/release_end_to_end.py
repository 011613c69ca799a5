#!/usr/bin/env python3
"""A release of the next version, made by packaging/release, taken by a
launcher of this version on both editions.

The packages hold this build's launchers at the next patch version (the
`nimbo-launcher-next` targets), each with its build's settings beside it.
packaging/release signs them with a test code-signing certificate and a
time-stamp authority on loopback, made here, and with the demo update key of
each edition's build, which that build's launcher trusts (each build folder
has its own, so each edition gets its release). They are demo builds served
from the demo service's address, which the tool takes only for a release
for tests (--test-release). Every published file is checked: the
installer's Authenticode signature against the test CA, each .minisig with
minisign -V, latest.json and the packages with the launcher's own updater
code. The demo service then serves the release, and:

- the Linux launcher downloads the .deb, checks it and hands it to the
  desktop's package installer (an xdg-open on PATH that unpacks it, as the
  system's would install it) and ends; the unpacked launcher, started as the
  player would start it, is the next version: it asks for updates as that
  version and shows the main screen;
- the Windows launcher, under Wine with the WebView2 stand-in, downloads the
  signed installer, checks it and runs it; the installer closes it, installs
  the signed launcher of the next version and starts it, whose page answers
  the next version and shows the main screen.

Run inside a private network namespace (the demo service's port is fixed)
and on an X display, for Wine. Exits 77 (skipped) when the Linux edition's
build is missing (`make test` builds it first).

Usage: release_end_to_end.py --linux-build DIR --windows-build DIR
    --standin-loader DLL --version X.Y.Z --work DIR
"""
import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "tests" / "webview2_standin"))
from demo_service import start_demo_service  # noqa: E402
from desktop import Desktop  # noqa: E402
from launcher_e2e import MAIN_SIZE, TITLE  # noqa: E402
import launcher_page_test as standin  # noqa: E402
from launcher_page_test import wait_until  # noqa: E402
from release_test import EDITIONS, next_version, verify_authenticode  # noqa: E402
from signing_fixture import TestPki, TimeStampAuthority  # noqa: E402

SKIPPED = 77
CERTIFICATE_PASSWORD = "release e2e 5"


def run(*command, **options):
    return subprocess.run([str(c) for c in command], check=True, **options)


class Builds:
    def __init__(self, options):
        linux, windows = options.linux_build, options.windows_build
        self.linux_current = linux / "nimbo-launcher"
        self.linux_next = linux / "tests" / "nimbo-launcher-next"
        self.linux_assets = linux / "demo"
        self.linux_cache = linux / "CMakeCache.txt"
        self.linux_settings = linux / "generated" / "settings.json"
        self.manifest_check = linux / "tests" / "nimbo_manifest_check"
        self.windows_current = windows / "nimbo-launcher.exe"
        self.windows_next = windows / "tests" / "nimbo-launcher-next.exe"
        self.windows_assets = windows / "demo"
        self.windows_cache = windows / "CMakeCache.txt"
        self.windows_settings = windows / "generated" / "settings.json"
        self.windows_icon = windows / "packages" / "installer" / "app.ico"
        self.windows_prefix = windows / "wine-prefix-release"
        self.standin_loader = options.standin_loader

    def missing(self):
        needed = [self.linux_cache, self.linux_current, self.linux_next, self.manifest_check]
        return [path for path in needed if not path.exists()]


def origin_of(cache):
    for line in cache.read_text().splitlines():
        if line.startswith("NIMBO_SERVICE_ORIGIN:"):
            return line.split("=", 1)[1]
    raise AssertionError(f"{cache} has no NIMBO_SERVICE_ORIGIN")


def make_packages(builds, version, folder, epoch):
    """The next version's .deb and Windows installer, as `make package`
    leaves them (the installer's inputs kept for signing, each package's build
    settings beside it); the installer's loader is the stand-in, which this
    machine can run."""
    folder.mkdir(parents=True)
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
    run(
        "bash",
        ROOT / "packaging" / "linux" / "build-deb.sh",
        builds.linux_next,
        version,
        folder,
        env=env,
        stdout=subprocess.DEVNULL,
    )
    stripped = folder / "stripped" / "nimbo-launcher.exe"
    stripped.parent.mkdir()
    run("x86_64-w64-mingw32-strip", "-o", stripped, builds.windows_next)
    run(
        sys.executable,
        ROOT / "packaging" / "windows" / "make_installer.py",
        "--version",
        version,
        "--launcher",
        stripped,
        "--loader",
        builds.standin_loader,
        "--icon",
        builds.windows_icon,
        "--epoch",
        epoch,
        "--keep-inputs",
        folder / "installer",
        "--out",
        folder / "nimbo-launcher-setup.exe",
    )
    shutil.copyfile(builds.linux_settings, folder / f"nimbo-launcher_{version}_amd64.settings.json")
    shutil.copyfile(builds.windows_settings, folder / "nimbo-launcher-setup.settings.json")


def make_release(version, packages, key, origin, out, pki, tsa):
    """packaging/release with the test certificate; the key is copied out of
    the build folder, which lies in the working tree the tool refuses keys in."""
    result = subprocess.run(
        [
            sys.executable,
            str(ROOT / "packaging" / "release"),
            version,
            "--notes",
            "Нова версія лаунчера",
            "--secret-key",
            str(key),
            "--base-url",
            origin,
            "--certificate",
            str(pki.certificate),
            "--timestamp-url",
            tsa.url,
            "--packages",
            str(packages),
            "--out",
            str(out),
            "--test-release",
        ],
        env=dict(
            os.environ, NIMBO_MINISIGN_PASSWORD="", NIMBO_AUTHENTICODE_PASSWORD=CERTIFICATE_PASSWORD
        ),
        capture_output=True,
        text=True,
        stdin=subprocess.DEVNULL,
    )
    assert result.returncode == 0, f"the release tool failed:\n{result.stdout}{result.stderr}"
    assert CERTIFICATE_PASSWORD not in result.stdout + result.stderr, "the password was shown"


def check_release(builds, current, version, out, public, pki):
    manifest = json.loads((out / "latest.json").read_text())
    assert manifest["version"] == version, manifest
    setup = out / f"nimbo-launcher-{version}-setup.exe"
    deb = out / f"nimbo-launcher_{version}_amd64.deb"
    verified = verify_authenticode(setup, pki.ca)
    assert verified.returncode == 0, f"the installer's signature:\n{verified.stdout}"
    for package in (setup, deb):
        run("minisign", "-V", "-q", "-p", public, "-m", package)
    stated = subprocess.run(
        ["dpkg-deb", "-f", str(deb), "Version"], capture_output=True, text=True, check=True
    )
    assert stated.stdout.strip() == version, stated.stdout
    # The launcher's own code reads the manifest and verifies each package as
    # a launcher of this version would.
    checked = subprocess.run(
        [
            str(builds.manifest_check),
            str(out / "latest.json"),
            str(public),
            str(out),
            current,
            *EDITIONS,
        ],
        capture_output=True,
        text=True,
    )
    assert (
        checked.returncode == 0
    ), f"the updater refused the release:\n{checked.stdout}{checked.stderr}"


def linux_update(builds, version, release, work):
    """The Linux launcher takes the .deb; the next version, once unpacked, runs."""
    installed = work / "installed"
    opened = work / "opened"
    handlers = work / "handlers"
    handlers.mkdir()
    # The desktop's package installer: the package's files land in `installed`.
    opener = handlers / "xdg-open"
    opener.write_text(
        "#!/bin/sh\n"
        f'printf "%s\\n" "$1" >> "{opened}"\n'
        f'case "$1" in *.deb) dpkg-deb -x "$1" "{installed}" && touch "{installed}.done" ;; esac\n'
    )
    opener.chmod(0o755)
    temp = work / "tmp"
    temp.mkdir()
    service_log = work / "service-linux.log"
    service = start_demo_service(builds.linux_assets, service_log, "--release", str(release))
    launcher = None
    try:
        with Desktop(work / "home", 1920, 1080, True) as desktop, (
            work / "linux-launchers.log"
        ).open("ab") as output:
            env = dict(desktop.env, TMPDIR=str(temp), PATH=f"{handlers}:{os.environ['PATH']}")
            folder = work / "current"
            folder.mkdir()
            shutil.copy2(builds.linux_current, folder / "nimbo-launcher")
            launcher = subprocess.Popen(
                [str(folder / "nimbo-launcher")],
                cwd=folder,
                env=env,
                stdout=output,
                stderr=subprocess.STDOUT,
            )
            wait_until(
                lambda: launcher.poll() is not None, 180, "the launcher to hand over the package"
            )
            assert launcher.returncode == 0, f"the launcher ended with {launcher.returncode}"
            handed = wait_until(
                lambda: opened.exists() and opened.read_text().split(),
                30,
                "the package to be opened",
            )
            package = pathlib.Path(handed[0])
            assert package.suffix == ".deb" and package.is_relative_to(temp), handed
            assert (
                package.read_bytes()
                == (release / f"nimbo-launcher_{version}_amd64.deb").read_bytes()
            )
            program = installed / "usr" / "bin" / "nimbo-launcher"
            done = installed.with_name(installed.name + ".done")
            wait_until(done.exists, 60, "the package to be unpacked")
            launcher = subprocess.Popen(
                [str(program)],
                cwd=program.parent,
                env=env,
                stdout=output,
                stderr=subprocess.STDOUT,
            )
            size = MAIN_SIZE[(desktop.width, desktop.height)]
            desktop.wait_for_window(TITLE, 120, lambda g: (g["width"], g["height"]) == size)
            time.sleep(2)  # the main screen's first paint, for the picture
            desktop.screenshot(work / "linux-next-version.png")
    finally:
        if launcher is not None and launcher.poll() is None:
            launcher.kill()
            launcher.wait()
        service.terminate()
        service.wait()
    requests = service_log.read_text()
    assert f"GET /nimbo-launcher_{version}_amd64.deb" in requests, requests
    assert (
        f"GET /latest.json?v={version}" in requests
    ), "the unpacked launcher is not the next version"


def windows_update(builds, version, release, pki, work, artefacts):
    """The Windows launcher runs the signed installer, which brings the next one."""
    run_ = standin.Run(
        builds.windows_current,
        builds.standin_loader,
        builds.windows_assets,
        builds.windows_prefix,
        artefacts,
        work,
        {},
    )
    page = None
    try:
        run_.fresh_user_data()
        run_.service.terminate()
        run_.service.wait()
        run_.service = start_demo_service(
            builds.windows_assets, work / "service-windows.log", "--release", str(release)
        )
        run_.start_launcher()
        installed = wait_until(
            lambda: installed_launcher(run_.prefix),
            240,
            "the installer to install the next launcher",
        ).parent
        page = run_.main_screen(2, "the next launcher's main screen")
        answered = page.evaluate("window.__nimbo.host('app.version')", await_promise=True)
        assert answered == version, f"the installed launcher says {answered!r}"
        page.screenshot(artefacts / "windows-next-version.png")
        signed = verify_authenticode(installed / "nimbo-launcher.exe", pki.ca)
        assert (
            signed.returncode == 0
        ), f"the installed launcher is not the signed one:\n{signed.stdout}"
        requests = (work / "service-windows.log").read_text()
        assert f"GET /nimbo-launcher-{version}-setup.exe" in requests, requests
        assert f"GET /latest.json?v={version}" in requests, requests
    finally:
        if page is not None:
            page.close()
        run_.close()


def installed_launcher(prefix):
    """The launcher the installer put in the player's programs, once there."""
    for users in (prefix / "drive_c" / "users").glob("*"):
        program = (
            users / "AppData" / "Local" / "Programs" / "Nimbo RP Launcher" / "nimbo-launcher.exe"
        )
        if users.name != "Public" and program.exists():
            return program
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux-build", type=pathlib.Path, required=True)
    parser.add_argument("--windows-build", type=pathlib.Path, required=True)
    parser.add_argument("--standin-loader", type=pathlib.Path, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--work", type=pathlib.Path, required=True)
    options = parser.parse_args()
    builds = Builds(options)
    if missing := builds.missing():
        print(f"SKIPPED: the Linux edition's build lacks {', '.join(map(str, missing))}")
        return SKIPPED
    version = next_version(options.version)
    shutil.rmtree(options.work, ignore_errors=True)
    artefacts = options.work / "artefacts"
    artefacts.mkdir(parents=True)
    with tempfile.TemporaryDirectory(prefix="nimbo-release-e2e-") as temp:
        temp = pathlib.Path(temp)
        packages = temp / "packages"
        make_packages(builds, version, packages, epoch=1780000000)
        print(f"packages of {version} made")
        pki = TestPki(temp / "pki", CERTIFICATE_PASSWORD)
        releases = {}
        with TimeStampAuthority(pki) as tsa:
            for edition, assets, origin in (
                ("linux", builds.linux_assets, origin_of(builds.linux_cache)),
                ("windows", builds.windows_assets, origin_of(builds.windows_cache)),
            ):
                key = temp / f"{edition}.key"
                shutil.copyfile(assets / "demo-update.key", key)
                out = temp / f"release-{edition}"
                make_release(version, packages, key, origin, out, pki, tsa)
                check_release(
                    builds, options.version, version, out, assets / "demo-update.pub", pki
                )
                releases[edition] = out
                print(f"the release for the {edition} build's key made and checked")
        (temp / "linux").mkdir()
        linux_update(builds, version, releases["linux"], temp / "linux")
        shutil.copy2(temp / "linux" / "linux-next-version.png", artefacts)
        print("the Linux launcher updated itself through the .deb")
        (temp / "windows").mkdir()
        windows_update(builds, version, releases["windows"], pki, temp / "windows", artefacts)
        print("the Windows launcher updated itself through the signed installer")
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
