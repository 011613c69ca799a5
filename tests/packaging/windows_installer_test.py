#!/usr/bin/env python3
"""The players' installer and an update installer under Wine, in a fresh
prefix of the test's own whose user folders are real folders of that prefix
(never the user's home): a silent install, an update over a running launcher
that keeps the player's client and log and starts the new launcher with the
arguments it was given, and the uninstaller with and without the client.

The update installer is the same script packing the recording stand-in as
nimbo-launcher.exe; a sleeping stand-in plays the running launcher.
"""
import argparse
import filecmp
import os
import pathlib
import shutil
import subprocess
import sys
import time
import unittest

ARGS = None
PRODUCT = "Nimbo RP Launcher"
KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + PRODUCT


class Wine:
    def __init__(self, work):
        self.work = work
        self.prefix = work / "prefix"
        self.env = dict(os.environ)
        # A private home: Wine links the prefix's user folders into $HOME.
        self.env.update(
            HOME=str(work / "home"),
            WINEPREFIX=str(self.prefix),
            WINEDEBUG="-all",
            WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d",
        )

    def run(self, *argv, timeout=120, check=False):
        return subprocess.run(
            ["wine", *map(str, argv)],
            env=self.env,
            capture_output=True,
            text=True,
            errors="replace",
            timeout=timeout,
            check=check,
        )

    def start(self, *argv):
        return subprocess.Popen(
            ["wine", *map(str, argv)],
            env=self.env,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )

    def boot(self):
        (self.work / "home").mkdir(parents=True)
        subprocess.run(
            ["wineboot", "-i"], env=self.env, capture_output=True, check=True, timeout=300
        )
        subprocess.run(["wineserver", "-w"], env=self.env, check=True, timeout=300)
        user = self.user_folder()
        for item in user.iterdir():
            if item.is_symlink():
                item.unlink()
                item.mkdir()

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)

    def user_folder(self):
        users = self.prefix / "drive_c" / "users"
        return next(p for p in users.iterdir() if p.name not in ("Public", "Default"))

    def registry_values(self):
        """The uninstall key's values as text, or None when the key is absent."""
        result = self.run("reg", "query", KEY)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.splitlines():
            parts = line.strip().split("    ")
            if len(parts) == 3:
                values[parts[0]] = (parts[1], parts[2])
        return values


def wait_for(condition, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.25)
    return condition()


class WindowsInstaller(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = pathlib.Path(ARGS.work)
        shutil.rmtree(cls.work, ignore_errors=True)
        cls.wine = Wine(cls.work)
        cls.wine.boot()
        user = cls.wine.user_folder()
        cls.install = user / "AppData" / "Local" / "Programs" / PRODUCT
        cls.start_menu = (
            user
            / "AppData"
            / "Roaming"
            / "Microsoft"
            / "Windows"
            / "Start Menu"
            / "Programs"
            / f"{PRODUCT}.lnk"
        )
        cls.desktop = user / "Desktop" / f"{PRODUCT}.lnk"
        # Where the launcher's web view keeps its profile.
        cls.view_data = user / "AppData" / "Local" / "com.nimborp.launcher" / "WebView2"

    @classmethod
    def tearDownClass(cls):
        cls.wine.stop()

    def install_silently(self):
        result = self.wine.run(ARGS.setup, "/S")
        self.assertEqual(result.returncode, 0, result.stderr)

    def uninstall(self, *flags):
        # The uninstaller runs on from a copy of itself in the temporary folder.
        result = self.wine.run(self.install / "uninstall.exe", "/S", *flags)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(
            wait_for(
                lambda: not (self.install / "uninstall.exe").exists()
                and self.wine.registry_values() is None
            )
        )

    def test_0_installer_carries_the_launchers_version_and_icon(self):
        setup = pathlib.Path(ARGS.setup).read_bytes()
        # Version resources hold their texts in UTF-16, NUL-ended.
        for text in (ARGS.version, ARGS.version + ".0", "nimborp", PRODUCT):
            self.assertTrue(f"{text}\0".encode("utf-16-le") in setup, text)
        # The icon's images, as make_icon.py packed them (PNG in an icon).
        images = sorted(pathlib.Path(ARGS.icon_images).glob("icon-*.png"))
        self.assertEqual(len(images), 6)
        for image in images:
            self.assertTrue(image.read_bytes() in setup, image.name)

    def test_1_silent_install(self):
        self.install_silently()
        self.assertTrue(
            filecmp.cmp(self.install / "nimbo-launcher.exe", ARGS.launcher, shallow=False)
        )
        self.assertTrue(
            filecmp.cmp(self.install / "WebView2Loader.dll", ARGS.loader, shallow=False)
        )
        self.assertTrue((self.install / "uninstall.exe").is_file())
        self.assertTrue(self.start_menu.is_file())
        self.assertTrue(self.desktop.is_file())
        # A shortcut names its target in the file; this one is the installed launcher.
        for shortcut in (self.start_menu, self.desktop):
            self.assertIn(b"nimbo-launcher.exe", shortcut.read_bytes().replace(b"\0", b""))

        values = self.wine.registry_values()
        self.assertIsNotNone(values)
        folder = (
            r"C:\users"
            + "\\"
            + self.install.relative_to(self.wine.prefix / "drive_c" / "users")
            .as_posix()
            .replace("/", "\\")
        )
        expected = {
            "DisplayName": ("REG_SZ", PRODUCT),
            "DisplayVersion": ("REG_SZ", ARGS.version),
            "Publisher": ("REG_SZ", "nimborp"),
            "DisplayIcon": ("REG_SZ", f'"{folder}\\nimbo-launcher.exe",0'),
            "InstallLocation": ("REG_SZ", folder),
            "UninstallString": ("REG_SZ", f'"{folder}\\uninstall.exe"'),
            "QuietUninstallString": ("REG_SZ", f'"{folder}\\uninstall.exe" /S'),
        }
        for name, value in expected.items():
            self.assertEqual(values.get(name), value, name)
        kind, size = values["EstimatedSize"]
        self.assertEqual(kind, "REG_DWORD")
        on_disk = sum(f.stat().st_size for f in self.install.iterdir() if f.is_file()) // 1024
        self.assertAlmostEqual(int(size, 16), on_disk, delta=8)

    def test_2_update_over_a_running_launcher(self):
        (self.install / "mp").mkdir()
        (self.install / "mp" / "updater.exe").write_bytes(b"client")
        log = self.install / "nimbo-launcher-log.log"
        log.write_text("[2025-01-01 00:00:00] an earlier run\n")
        shutil.copyfile(ARGS.sleeping_program, self.install / "nimbo-launcher.exe")
        # Another user's launcher has the same name but its windows are on a
        # desktop of its own: the update must leave it alone.
        other = self.work / "other-user" / "nimbo-launcher.exe"
        other.parent.mkdir(exist_ok=True)
        shutil.copyfile(ARGS.sleeping_program, other)
        running = self.wine.start(self.install / "nimbo-launcher.exe", "--host-window")
        elsewhere = self.wine.start(other)
        try:
            time.sleep(2)
            self.assertIsNone(running.poll(), "the stand-in launcher did not stay running")
            result = self.wine.run(
                ARGS.update_setup, "/S", "/R", "/UPDATE", "/ARGS", "--x", "a b", "/y", timeout=180
            )
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIsNotNone(running.poll(), "the running launcher was not closed first")
            self.assertIsNone(elsewhere.poll(), "another user's launcher was ended")
        finally:
            for process in (running, elsewhere):
                if process.poll() is None:
                    process.kill()
        self.assertTrue(
            filecmp.cmp(self.install / "nimbo-launcher.exe", ARGS.recording_program, shallow=False)
        )
        self.assertEqual((self.install / "mp" / "updater.exe").read_bytes(), b"client")
        self.assertEqual(log.read_text(), "[2025-01-01 00:00:00] an earlier run\n")
        record = self.install / "nimbo-launcher.exe.ran"
        self.assertTrue(wait_for(record.exists), "the updated launcher was not started")
        folder, *arguments = record.read_bytes().decode("utf-8").split("\0")[:-1]
        # /y after /ARGS is the launcher's, not a switch of the installer.
        self.assertEqual(arguments, ["--x", "a b", "/y"])
        self.assertTrue(folder.endswith("\\Programs\\" + PRODUCT), folder)
        self.assertEqual(self.wine.registry_values()["DisplayVersion"], ("REG_SZ", ARGS.version))
        record.unlink()

    def test_2b_update_ends_a_launcher_that_does_not_quit(self):
        record = self.install / "nimbo-launcher.exe.ran"
        shutil.copyfile(ARGS.sleeping_program, self.install / "nimbo-launcher.exe")
        stubborn = self.wine.start(self.install / "nimbo-launcher.exe", "--stubborn")
        try:
            time.sleep(2)
            result = self.wine.run(ARGS.update_setup, "/S", "/UPDATE", timeout=180)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIsNotNone(stubborn.poll(), "a launcher that ignored the request still runs")
        finally:
            if stubborn.poll() is None:
                stubborn.kill()
        self.assertTrue(
            filecmp.cmp(self.install / "nimbo-launcher.exe", ARGS.recording_program, shallow=False)
        )
        self.assertFalse(record.exists(), "the launcher was started without /R")

    def test_3_silent_uninstall_keeps_the_client(self):
        (self.view_data / "EBWebView" / "Default").mkdir(parents=True)
        (self.view_data / "EBWebView" / "Default" / "Preferences").write_text("{}")
        self.uninstall()
        self.assertFalse(self.view_data.parent.exists(), "the web view's profile was left behind")
        for gone in ("nimbo-launcher.exe", "WebView2Loader.dll", "nimbo-launcher-log.log"):
            self.assertFalse((self.install / gone).exists(), gone)
        self.assertFalse(self.start_menu.exists())
        self.assertFalse(self.desktop.exists())
        self.assertEqual(sorted(p.name for p in self.install.iterdir()), ["mp"])
        self.assertEqual((self.install / "mp" / "updater.exe").read_bytes(), b"client")

    def test_4_uninstall_with_the_client_removes_everything(self):
        self.install_silently()
        self.assertTrue((self.install / "mp" / "updater.exe").is_file())
        self.uninstall("/REMOVECLIENT")
        self.assertFalse(self.install.exists())
        self.assertFalse(self.start_menu.exists())
        self.assertFalse(self.desktop.exists())


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in (
        "setup",
        "update-setup",
        "launcher",
        "loader",
        "recording-program",
        "sleeping-program",
        "version",
        "work",
        "icon-images",
    ):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
