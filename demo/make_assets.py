#!/usr/bin/env python3
"""Builds what the local demo service hands out: the demo client archive with
stand-in programs (scripts, or for a Windows build a recording Windows
program), and the demo update signing key; with --tls also the service's own
certificate. Prints the archive digest and the Base64 public key as
`name=value` lines for the build to read.

The archive is reproducible (fixed time stamps and order), so its digest only
changes when this script does. The key pair is made once per output folder and
never leaves it; so is the certificate, self-signed for 127.0.0.1: the build
trusts that one certificate and nothing else for the service."""
import argparse
import base64
import hashlib
import pathlib
import subprocess
import zipfile

STAMP = (2026, 5, 30, 12, 0, 0)
# The service's certificate and its key, for a build that reaches it over HTTPS.
CERTIFICATE, CERTIFICATE_KEY = "demo-service.crt", "demo-service.key"

UPDATER = """#!/bin/sh
# Stand-in for the multiplayer client's updater: records that it ran, where, and how.
echo "updater.exe ran in $(pwd) with: $*" >> "$(dirname "$0")/demo-runs.log"
"""

VC_REDIST = """#!/bin/sh
# Stand-in for the Visual C++ runtime installer: records its run and succeeds.
echo "VC_redist.x64.exe ran in $(pwd) with: $*" >> "$(dirname "$0")/../demo-runs.log"
exit 0
"""

README = "Nimbo RP demo client: stand-in programs only.\n"


def add(archive, name, text, mode):
    info = zipfile.ZipInfo(name, STAMP)
    info.create_system = 3  # Unix, so the mode bits below count
    info.external_attr = (0o100000 | mode) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    archive.writestr(info, text)


def make_archive(path, windows_program=None):
    """The client archive; with `windows_program` (a Windows build's), that
    program stands in for both of the client's programs instead of the
    scripts, so that Windows itself can run them."""
    updater, redist = UPDATER, VC_REDIST
    if windows_program is not None:
        updater = redist = windows_program.read_bytes()
    with zipfile.ZipFile(path, "w") as archive:
        add(archive, "updater.exe", updater, 0o755)
        add(archive, "redist/VC_redist.x64.exe", redist, 0o755)
        add(archive, "README.txt", README, 0o644)
    return hashlib.sha256(path.read_bytes()).hexdigest()


def make_key(folder):
    secret, public = folder / "demo-update.key", folder / "demo-update.pub"
    if not secret.exists() or not public.exists():
        subprocess.run(
            ["minisign", "-G", "-W", "-f", "-p", str(public), "-s", str(secret)],
            check=True,
            stdout=subprocess.DEVNULL,
        )
    return base64.b64encode(public.read_bytes()).decode()


def make_certificate(folder):
    certificate, key = folder / CERTIFICATE, folder / CERTIFICATE_KEY
    if not certificate.exists() or not key.exists():
        subprocess.run(
            [
                "openssl",
                "req",
                "-x509",
                "-noenc",
                "-newkey",
                "ec",
                "-pkeyopt",
                "ec_paramgen_curve:prime256v1",
                "-keyout",
                str(key),
                "-out",
                str(certificate),
                "-days",
                "3650",
                "-subj",
                "/CN=Nimbo RP demo service",
                "-addext",
                "subjectAltName=IP:127.0.0.1",
                "-addext",
                "basicConstraints=critical,CA:TRUE",
                "-addext",
                "keyUsage=critical,digitalSignature,keyCertSign",
                "-addext",
                "extendedKeyUsage=serverAuth",
            ],
            check=True,
            stdout=subprocess.DEVNULL,
        )
    return certificate


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder", type=pathlib.Path)
    parser.add_argument("--tls", action="store_true", help="also the service's certificate")
    parser.add_argument(
        "--windows-program",
        type=pathlib.Path,
        help="a Windows program that records its runs, packed as the client's programs",
    )
    args = parser.parse_args()
    folder = args.folder
    folder.mkdir(parents=True, exist_ok=True)
    print("client_archive_sha256=" + make_archive(folder / "20260530.zip", args.windows_program))
    print("updater_pubkey=" + make_key(folder))
    if args.tls:
        print("service_certificate=" + str(make_certificate(folder)))
    else:
        # A build folder turned back to plain HTTP serves no certificate.
        (folder / CERTIFICATE).unlink(missing_ok=True)
        (folder / CERTIFICATE_KEY).unlink(missing_ok=True)


if __name__ == "__main__":
    main()
