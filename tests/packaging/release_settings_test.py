#!/usr/bin/env python3
"""A build for players (not for the demo service) configures only with https
addresses for its service and its client archive: its HTTP client speaks
nothing else, so an address in the clear is refused when CMake configures,
before anything is built. Each case configures this source tree into a
folder of its own and stops at the first refusal."""
import pathlib
import subprocess
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
RELEASE_ORIGIN = "https://launcher.nimborp.com"
RELEASE_ARCHIVE = "https://dl.nimborp.com/20260530.zip"


def configure(origin, archive):
    """CMake's refusal: the text of its first error, or None when none."""
    with tempfile.TemporaryDirectory(prefix="nimbo-settings-") as build:
        result = subprocess.run(
            ["cmake", "-S", str(ROOT), "-B", build, "-G", "Ninja"]
            + ["-DNIMBO_DEMO_SERVICE=OFF", "-DNIMBO_BUILD_TESTS=OFF"]
            + [f"-DNIMBO_SERVICE_ORIGIN={origin}", f"-DNIMBO_CLIENT_ARCHIVE_URL={archive}"],
            capture_output=True,
            text=True,
        )
    if result.returncode == 0:
        return None
    error = result.stderr.split("CMake Error", 1)[-1]
    return " ".join(error.split())


class ReleaseAddresses(unittest.TestCase):
    def test_only_https_addresses_are_taken(self):
        cases = {
            "a service origin in the clear": (
                "http://launcher.nimborp.com",
                RELEASE_ARCHIVE,
                "NIMBO_SERVICE_ORIGIN must be an https address outside demo builds",
            ),
            "the client archive in the clear": (
                RELEASE_ORIGIN,
                "http://dl.nimborp.com/20260530.zip",
                "NIMBO_CLIENT_ARCHIVE_URL must be an https address outside demo builds",
            ),
            "a scheme in capitals": (
                "HTTP://launcher.nimborp.com",
                RELEASE_ARCHIVE,
                "NIMBO_SERVICE_ORIGIN must be an https address",
            ),
            "another scheme": (
                RELEASE_ORIGIN,
                "ftp://dl.nimborp.com/20260530.zip",
                "NIMBO_CLIENT_ARCHIVE_URL must be an https address",
            ),
            "no host": ("https:///latest", RELEASE_ARCHIVE, "NIMBO_SERVICE_ORIGIN must be"),
            # Past the addresses, the next thing such a build lacks.
            "https for both": (
                RELEASE_ORIGIN,
                RELEASE_ARCHIVE,
                "NIMBO_CLIENT_ARCHIVE_SHA256 must be set",
            ),
            "https in capitals": (
                "HTTPS://launcher.nimborp.com",
                RELEASE_ARCHIVE,
                "NIMBO_CLIENT_ARCHIVE_SHA256 must be set",
            ),
        }
        for what, (origin, archive, refusal) in cases.items():
            with self.subTest(what):
                self.assertIn(refusal, configure(origin, archive) or "configured")


if __name__ == "__main__":
    unittest.main(verbosity=2)
