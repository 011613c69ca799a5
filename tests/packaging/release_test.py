#!/usr/bin/env python3
"""packaging/release with keys made by the real minisign and a code-signing
certificate from a test CA: the launcher, the uninstaller and the installer it
publishes carry Authenticode signatures with time stamps from a loopback
authority that osslsigncode verifies against the test CA; the manifest is
read and its packages verified by the launcher's own updater code
(nimbo_manifest_check) for the Windows and both Linux editions, and refused
under another key. Versions that are not newer, wrong passwords, secrets in
the working tree, unsigned Windows files nobody asked for, packages built for
the demo service or for addresses in the clear and a base URL in the clear
are refused (the last two unless --test-release says the release is for
tests), and the passwords never show.
"""
import argparse
import json
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

from signing_fixture import TestPki, TimeStampAuthority

ROOT = pathlib.Path(__file__).resolve().parents[2]
RELEASE = ROOT / "packaging" / "release"
MAKE_INSTALLER = ROOT / "packaging" / "windows" / "make_installer.py"
ARGS = None
PASSWORD = "correct horse 7"
CERTIFICATE_PASSWORD = "pfx battery 9"
MINGW = "x86_64-w64-mingw32-gcc"
EDITIONS = ["windows-x86_64-nsis", "linux-x86_64-deb", "linux-x86_64-unknown"]
# What a build for players writes beside its packages, in part.
PLAYERS_SETTINGS = {
    "service_origin": "https://launcher.nimborp.com",
    "client_archive_url": "https://dl.nimborp.com/20260530.zip",
    "demo_service": False,
}
DEMO_SETTINGS = {
    "service_origin": "http://127.0.0.1:48600",
    "client_archive_url": "http://127.0.0.1:48600/20260530.zip",
    "demo_service": True,
}


def make_key(folder, password):
    folder.mkdir(parents=True)
    subprocess.run(
        ["minisign", "-G", "-p", str(folder / "k.pub"), "-s", str(folder / "k.sec")],
        input=f"{password}\n{password}\n",
        capture_output=True,
        text=True,
        check=True,
    )
    return folder / "k.sec", folder / "k.pub"


def next_version(version):
    major, minor, patch = map(int, version.split("."))
    return f"{major}.{minor}.{patch + 1}"


def make_windows_inputs(folder):
    """A small real launcher, loader and icon: what the installer packs."""
    folder.mkdir(parents=True)
    (folder / "main.c").write_text("int main(void) { return 0; }\n")
    (folder / "loader.c").write_text("__declspec(dllexport) int loader(void) { return 1; }\n")
    subprocess.run(
        [MINGW, "-O1", "-s", "-o", "nimbo-launcher.exe", "main.c"], cwd=folder, check=True
    )
    subprocess.run(
        [MINGW, "-O1", "-s", "-shared", "-o", "WebView2Loader.dll", "loader.c"],
        cwd=folder,
        check=True,
    )
    icons = ROOT / "ui" / "assets" / "app-icon"
    subprocess.run(
        [sys.executable, str(ROOT / "tools" / "make_icon.py"), str(folder / "app.ico")]
        + [str(icons / f"icon-{size}.png") for size in (16, 32, 48)],
        check=True,
    )
    return folder / "nimbo-launcher.exe", folder / "WebView2Loader.dll", folder / "app.ico"


def closed_port_url():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    return f"http://127.0.0.1:{port}/"


def verify_authenticode(path, ca):
    return subprocess.run(
        ["osslsigncode", "verify", "-CAfile", str(ca), "-TSA-CAfile", str(ca), "-in", str(path)],
        capture_output=True,
        text=True,
    )


class ReleaseTool(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        cls.dir = pathlib.Path(cls.temp.name)
        cls.secret, cls.public = make_key(cls.dir / "key", PASSWORD)
        cls.pki = TestPki(cls.dir / "pki", CERTIFICATE_PASSWORD)
        cls.tsa = TimeStampAuthority(cls.pki).__enter__()
        cls.version = next_version(ARGS.version)
        cls.packages = cls.dir / "packages"
        cls.packages.mkdir()
        launcher, loader, icon = make_windows_inputs(cls.dir / "windows")
        subprocess.run(
            [sys.executable, str(MAKE_INSTALLER), "--version", cls.version]
            + ["--launcher", str(launcher), "--loader", str(loader), "--icon", str(icon)]
            + ["--epoch", "1700000000", "--keep-inputs", str(cls.packages / "installer")]
            + ["--out", str(cls.packages / "nimbo-launcher-setup.exe")],
            check=True,
        )
        cls.make_deb(cls.version)
        cls.write_settings(cls.packages, PLAYERS_SETTINGS, PLAYERS_SETTINGS)
        # One signed release, examined by several tests: minisign's key
        # derivation makes every signature cost seconds.
        cls.signed = cls.dir / "signed"
        cls.signed_result = cls.release(cls.version, cls.signed)

    @classmethod
    def tearDownClass(cls):
        cls.tsa.__exit__(None, None, None)
        cls.temp.cleanup()

    @classmethod
    def make_deb(cls, version):
        root = cls.dir / "deb-root"
        (root / "DEBIAN").mkdir(parents=True, exist_ok=True)
        (root / "DEBIAN" / "control").write_text(
            f"Package: nimbo-launcher\nVersion: {version}\nArchitecture: amd64\n"
            "Maintainer: nimborp <dev@nimborp.invalid>\nDescription: test\n"
        )
        subprocess.run(
            [
                "dpkg-deb",
                "--build",
                "--root-owner-group",
                str(root),
                str(cls.packages / f"nimbo-launcher_{version}_amd64.deb"),
            ],
            capture_output=True,
            check=True,
        )

    @classmethod
    def write_settings(cls, packages, windows, linux):
        """Each package's build settings beside it, as build-packages.sh
        writes them; None leaves that one out."""
        for name, settings in (
            ("nimbo-launcher-setup.settings.json", windows),
            (f"nimbo-launcher_{cls.version}_amd64.settings.json", linux),
        ):
            path = packages / name
            path.unlink(missing_ok=True)
            if settings is not None:
                path.write_text(json.dumps(settings))

    @classmethod
    def packages_with(cls, name, windows=PLAYERS_SETTINGS, linux=PLAYERS_SETTINGS):
        """A copy of the packages whose builds had these settings."""
        folder = cls.dir / f"packages-{name}"
        shutil.copytree(cls.packages, folder)
        cls.write_settings(folder, windows, linux)
        return folder

    @classmethod
    def release(
        cls,
        version,
        out,
        password=PASSWORD,
        key=None,
        signing=None,
        packages=None,
        base_url="https://nimbo.example/dl/",
        options=(),
        **env,
    ):
        """signing: the options that choose Authenticode; the test certificate
        and authority by default. packages: the folder of packages, or a
        list of CMake arguments to have them built with."""
        if signing is None:
            signing = ["--certificate", str(cls.pki.certificate), "--timestamp-url", cls.tsa.url]
        if packages is None:
            packages = cls.packages
        if isinstance(packages, list):
            source, cmake_args = [], ["--", *packages]
        else:
            source, cmake_args = ["--packages", str(packages)], []
        env = {
            **os.environ,
            "NIMBO_MINISIGN_PASSWORD": password,
            "NIMBO_AUTHENTICODE_PASSWORD": CERTIFICATE_PASSWORD,
            **env,
        }
        return subprocess.run(
            [
                sys.executable,
                str(RELEASE),
                version,
                "--notes",
                "Нові сервери\nі виправлення",
                "--secret-key",
                str(key or cls.secret),
                "--base-url",
                base_url,
                *source,
                "--out",
                str(out),
                *signing,
                *options,
                *cmake_args,
            ],
            env=env,
            capture_output=True,
            text=True,
            stdin=subprocess.DEVNULL,
        )

    def check(self, out, public):
        return subprocess.run(
            [ARGS.check, str(out / "latest.json"), str(public), str(out), ARGS.version, *EDITIONS],
            capture_output=True,
            text=True,
        )

    def test_a_release_is_accepted_by_the_launchers_own_code(self):
        out, result = self.signed, self.signed_result
        self.assertEqual(result.returncode, 0, result.stderr)
        for secret in (PASSWORD, CERTIFICATE_PASSWORD):
            self.assertNotIn(secret, result.stdout + result.stderr)

        manifest = json.loads((out / "latest.json").read_text(encoding="utf-8"))
        self.assertEqual(manifest["version"], self.version)
        self.assertEqual(manifest["notes"], "Нові сервери\nі виправлення")
        self.assertEqual(
            set(manifest["platforms"]),
            {"windows-x86_64-nsis", "windows-x86_64", "linux-x86_64-deb", "linux-x86_64"},
        )
        self.assertEqual(
            manifest["platforms"]["windows-x86_64-nsis"]["url"],
            f"https://nimbo.example/dl/nimbo-launcher-{self.version}-setup.exe",
        )
        self.assertEqual(
            manifest["platforms"]["linux-x86_64"]["url"],
            f"https://nimbo.example/dl/nimbo-launcher_{self.version}_amd64.deb",
        )

        accepted = self.check(out, self.public)
        self.assertEqual(accepted.returncode, 0, accepted.stdout + accepted.stderr)
        for edition in EDITIONS:
            self.assertIn(f"{edition}: accepted", accepted.stdout)

        _, stranger = make_key(self.dir / "stranger", "other")
        refused = self.check(out, stranger)
        self.assertEqual(refused.returncode, 1, refused.stdout)
        for edition in EDITIONS:
            self.assertIn(f"{edition}: refused", refused.stdout)

    def test_the_windows_programs_are_signed_and_time_stamped(self):
        self.assertEqual(self.signed_result.returncode, 0, self.signed_result.stderr)
        setup = self.signed / f"nimbo-launcher-{self.version}-setup.exe"
        # The launcher and the uninstaller as the installer will write them.
        unpacked = self.dir / "signed-unpacked"
        subprocess.run(
            ["7z", "x", "-y", f"-o{unpacked}", str(setup)], check=True, capture_output=True
        )
        for path in (setup, unpacked / "nimbo-launcher.exe", unpacked / "uninstall.exe"):
            verified = verify_authenticode(path, self.pki.ca)
            self.assertEqual(verified.returncode, 0, f"{path.name}: {verified.stdout}")
            self.assertIn("Message digest algorithm  : SHA256", verified.stdout, path.name)
            self.assertIn("Timestamp Server Signature verification: ok", verified.stdout, path.name)
        # A stranger's CA vouches for none of them.
        stranger = TestPki(self.dir / "stranger-pki", "x")
        self.assertNotEqual(verify_authenticode(setup, stranger.ca).returncode, 0)

        # What the launcher checks is the minisign signature of the signed installer.
        checked = subprocess.run(
            ["minisign", "-V", "-p", str(self.public), "-m", str(setup)],
            capture_output=True,
            text=True,
        )
        self.assertEqual(checked.returncode, 0, checked.stderr)

    def test_an_unsigned_release_is_said_plainly(self):
        out = self.dir / "unsigned"
        result = self.release(self.version, out, signing=["--unsigned"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("NOT Authenticode-signed", result.stderr)
        published = out / f"nimbo-launcher-{self.version}-setup.exe"
        self.assertEqual(
            published.read_bytes(), (self.packages / "nimbo-launcher-setup.exe").read_bytes()
        )
        self.assertNotEqual(verify_authenticode(published, self.pki.ca).returncode, 0)

    def test_a_release_for_tests_takes_demo_packages_and_plain_http(self):
        out = self.dir / "for-tests"
        result = self.release(
            self.version,
            out,
            signing=["--unsigned"],
            packages=self.packages_with("for-tests", DEMO_SETTINGS, DEMO_SETTINGS),
            base_url="http://127.0.0.1:48600",
            options=["--test-release"],
        )
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("a release for tests (--test-release)", result.stderr)
        manifest = json.loads((out / "latest.json").read_text(encoding="utf-8"))
        self.assertEqual(
            manifest["platforms"]["linux-x86_64"]["url"],
            f"http://127.0.0.1:48600/nimbo-launcher_{self.version}_amd64.deb",
        )

    def test_refusals_write_nothing(self):
        inside = pathlib.Path(ARGS.scratch)
        inside.mkdir(parents=True, exist_ok=True)
        key_inside = inside / "release-test-key.sec"
        key_inside.write_bytes(self.secret.read_bytes())
        certificate_inside = inside / "release-test-certificate.p12"
        certificate_inside.write_bytes(self.pki.certificate.read_bytes())
        certificate = ["--certificate", str(self.pki.certificate)]
        cases = {
            "same version": (ARGS.version, {}, "not newer"),
            "older version": ("0.9.99", {}, "not newer"),
            "pre-release of the same": (ARGS.version + "-rc.1", {}, "not newer"),
            "not a version": ("1.0", {}, "not a semantic version"),
            "wrong password": (self.version, {"password": "wrong"}, "minisign"),
            "package of another version": (next_version(self.version), {}, "no package"),
            "key inside the working tree": (self.version, {"key": key_inside}, "working tree"),
            "certificate inside the working tree": (
                self.version,
                {"signing": ["--certificate", str(certificate_inside)]},
                "working tree",
            ),
            "wrong certificate password": (
                self.version,
                {"NIMBO_AUTHENTICODE_PASSWORD": "wrong"},
                "does not open",
            ),
            "unsigned without --unsigned": (self.version, {"signing": []}, "--unsigned"),
            "no time-stamp authority": (
                self.version,
                {"signing": certificate + ["--timestamp-url", closed_port_url()]},
                "osslsigncode could not sign",
            ),
            "time-stamp authority not an address": (
                self.version,
                {"signing": certificate + ["--timestamp-url", "file:///etc/hostname"]},
                "time-stamp authority",
            ),
            "a package built for the demo service": (
                self.version,
                {"packages": self.packages_with("demo", linux=DEMO_SETTINGS)},
                "nimbo-launcher_" + self.version + "_amd64.deb is a build for the demo service",
            ),
            "a package built for a service in the clear": (
                self.version,
                {
                    "packages": self.packages_with(
                        "plain-service",
                        windows=PLAYERS_SETTINGS
                        | {"service_origin": "http://launcher.nimborp.com"},
                    )
                },
                "nimbo-launcher-setup.exe was built with service_origin "
                "'http://launcher.nimborp.com', not an https address",
            ),
            "a package built for a client archive in the clear": (
                self.version,
                {
                    "packages": self.packages_with(
                        "plain-archive",
                        linux=PLAYERS_SETTINGS
                        | {"client_archive_url": "http://dl.nimborp.com/a.zip"},
                    )
                },
                "client_archive_url 'http://dl.nimborp.com/a.zip', not an https address",
            ),
            "settings that do not say whether it is a demo build": (
                self.version,
                {
                    "packages": self.packages_with(
                        "unsaid",
                        windows={k: v for k, v in PLAYERS_SETTINGS.items() if k != "demo_service"},
                    )
                },
                "do not say whether it is a demo build",
            ),
            "no settings beside a package": (
                self.version,
                {"packages": self.packages_with("no-settings", linux=None)},
                f"no nimbo-launcher_{self.version}_amd64.settings.json beside",
            ),
            "a base URL in the clear": (
                self.version,
                {"base_url": "http://nimbo.example/dl/"},
                "--base-url must be an https address",
            ),
            # Refused before the password is tried or anything is built.
            "builds for the demo service": (
                self.version,
                {"packages": [], "password": "wrong"},
                "would be built for the demo service",
            ),
            "builds turned back to the demo service": (
                self.version,
                {
                    "packages": ["-DNIMBO_DEMO_SERVICE=OFF", "-DNIMBO_DEMO_SERVICE:BOOL=ON"],
                    "password": "wrong",
                },
                "would be built for the demo service",
            ),
        }
        project = (ROOT / "CMakeLists.txt").read_text()
        try:
            for what, (version, extra, reason) in cases.items():
                with self.subTest(what):
                    out = self.dir / ("refused-" + what.replace(" ", "-"))
                    result = self.release(version, out, **extra)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn("refused", result.stderr)
                    self.assertIn(reason, result.stderr)
                    self.assertFalse((out / "latest.json").exists())
                    self.assertEqual((ROOT / "CMakeLists.txt").read_text(), project)
                    for secret in (PASSWORD, CERTIFICATE_PASSWORD):
                        self.assertNotIn(secret, result.stdout + result.stderr)
        finally:
            key_inside.unlink()
            certificate_inside.unlink()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--scratch", required=True, help="a folder inside the working tree")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
