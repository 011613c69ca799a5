#!/usr/bin/env python3
"""The local demo service: plays the maker's service and download hosts on the
loopback interface so the launcher can be run and tested without them.

  /meta.json       the game server's address and the online count
  /latest.json     204 (no update), or with --offer-update a signed newer version
  /update.zip      the stand-in installer of that newer version
  /20260530.zip    the demo client archive

Usage: service.py ASSETS_DIR [--port N] [--online N]
                  [--offer-update VERSION [--foreign-key] [--update-installer FILE]
                   [--update-seconds S] | --release DIR]
                  [--check-seconds S] [--install-seconds S] [--cut-install-once]
                  [--rtt MS] [--tls]

--foreign-key signs the offered update with a key made on the spot, which the
demo build does not trust: the launcher must refuse it. --update-seconds spreads
the update's download over S seconds, long enough to watch its progress.
--release serves a release folder as packaging/release writes it (made with
--base-url naming this service): its latest.json and the files it names.
--check-seconds answers /latest.json only after S seconds: a slow update check.
--install-seconds spreads the client archive's download over S seconds.
--cut-install-once breaks off the first download of the client archive halfway,
as a dropped connection does. --rtt holds every answer back MS milliseconds,
and the first on each connection twice as long, as a service across the
internet answers: one round trip per request, one more to set the connection
up (two more over --tls, for the TLS handshake). --tls answers over HTTPS with
the certificate that make_assets.py made in ASSETS_DIR for a build that
trusts it. The archive is served as a download host serves
it, with an ETag and byte ranges, so a download can go on where it stopped.
"""
import argparse
import base64
import hashlib
import http.server
import json
import pathlib
import ssl
import subprocess
import tempfile
import time
import zipfile

# What make_assets.py --tls made for a build that reaches the service over HTTPS.
CERTIFICATE, CERTIFICATE_KEY = "demo-service.crt", "demo-service.key"

INSTALLER = """#!/bin/sh
# Stand-in for the launcher's installer: records its run.
echo "installer ran with: $*" >> "${TMPDIR:-/tmp}/nimbo-demo-installer.log"
"""


def make_update(assets, version, foreign_key, installer=None):
    """The newer version's payload (a ZIP holding the stand-in installer, or the
    given installer) and its minisign signature, made with the demo key that
    the demo build trusts or, with foreign_key, with a key of its own."""
    payload = assets / "update.zip"
    with zipfile.ZipFile(payload, "w") as archive:
        info = zipfile.ZipInfo("nimbo-launcher-setup.exe", (2026, 6, 1, 0, 0, 0))
        info.create_system = 3
        info.external_attr = 0o100755 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(info, installer.read_bytes() if installer else INSTALLER)
    signature = assets / "update.zip.minisig"
    with tempfile.TemporaryDirectory() as keys:
        secret = pathlib.Path(keys) / "foreign.key" if foreign_key else assets / "demo-update.key"
        if foreign_key:
            subprocess.run(
                ["minisign", "-G", "-W", "-p", str(secret.with_suffix(".pub")), "-s", str(secret)],
                check=True,
                stdout=subprocess.DEVNULL,
            )
        subprocess.run(
            [
                "minisign",
                "-S",
                "-s",
                str(secret),
                "-m",
                str(payload),
                "-x",
                str(signature),
                "-t",
                f"nimbo-launcher {version}",
            ],
            check=True,
            stdout=subprocess.DEVNULL,
            input=b"",
        )
    return base64.b64encode(signature.read_bytes()).decode()


def handler_for(args, assets, origin, update_signature):
    cut_once = [True] if args.cut_install_once else []

    class Handler(http.server.BaseHTTPRequestHandler):
        def send_body(self, status, body, content_type, seconds=0.0):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()
            self.write_paced(body, seconds)

        # The body in 20 pieces spread over `seconds`, or at once.
        def write_paced(self, body, seconds):
            pieces = 20 if seconds > 0 else 1
            size = max(1, -(-len(body) // pieces))
            for start in range(0, len(body), size):
                if start:
                    time.sleep(seconds / pieces)
                self.wfile.write(body[start : start + size])
                self.wfile.flush()

        def send_archive(self, body):
            etag = '"' + hashlib.sha256(body).hexdigest()[:16] + '"'
            start = self.range_start(etag, len(body))
            if start is None:
                self.send_response(416)
                self.send_header("Content-Range", f"bytes */{len(body)}")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(206 if start else 200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body) - start))
            self.send_header("ETag", etag)
            self.send_header("Accept-Ranges", "bytes")
            if start:
                self.send_header("Content-Range", f"bytes {start}-{len(body) - 1}/{len(body)}")
            self.end_headers()
            part = body[start:]
            if cut_once:
                cut_once.pop()
                self.wfile.write(part[: len(part) // 2])
                self.wfile.flush()
                self.close_connection = True
                return
            self.write_paced(part, args.install_seconds)

        # Where the answer starts: 0 for the whole file (no range, or a range
        # for another version of it), None for a range past its end.
        def range_start(self, etag, size):
            wanted = self.headers.get("Range", "")
            if not wanted.startswith("bytes=") or not wanted.endswith("-"):
                return 0
            if self.headers.get("If-Range", etag) != etag:
                return 0
            try:
                start = int(wanted[len("bytes=") : -1])
            except ValueError:
                return 0
            return start if start < size else None

        def setup(self):
            super().setup()
            self.fresh = True  # no answer on this connection yet
            # Whether a client got this far shows even when it then hangs up,
            # as a client does that refuses the certificate.
            print(
                f"[demo service] {time.time():.3f} connection from {self.client_address[1]}",
                flush=True,
            )

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            time.sleep(args.rtt / 1000 * ((3 if args.tls else 2) if self.fresh else 1))
            self.fresh = False
            if path == "/latest.json":
                time.sleep(args.check_seconds)
            if path == "/meta.json":
                meta = {"address": args.address, "online": args.online}
                self.send_body(200, json.dumps(meta).encode(), "application/json")
            elif args.release is not None and path == "/latest.json":
                body = (args.release / "latest.json").read_bytes()
                self.send_body(200, body, "application/json")
            elif args.release is not None and (published := self.release_file(path)):
                self.send_body(
                    200, published.read_bytes(), "application/octet-stream", args.update_seconds
                )
            elif path == "/latest.json" and update_signature is None:
                self.send_response(204)
                self.end_headers()
            elif path == "/latest.json":
                manifest = {
                    "version": args.offer_update,
                    "notes": "Демо-оновлення",
                    "pub_date": "2026-06-01T00:00:00Z",
                    "url": f"{origin}/update.zip",
                    "signature": update_signature,
                }
                self.send_body(200, json.dumps(manifest).encode(), "application/json")
            elif path == "/update.zip" and update_signature is not None:
                self.send_body(
                    200,
                    (assets / "update.zip").read_bytes(),
                    "application/octet-stream",
                    args.update_seconds,
                )
            elif path == "/20260530.zip" and (assets / "20260530.zip").exists():
                self.send_archive((assets / "20260530.zip").read_bytes())
            else:
                self.send_body(404, b"not found", "text/plain")

        # A file of the release folder itself, never a path out of it.
        def release_file(self, path):
            name = path.removeprefix("/")
            found = args.release / name
            if "/" in name or name.startswith(".") or not found.is_file():
                return None
            return found

        # With the wall-clock time of the answer, for a benchmark to read.
        def log_message(self, fmt, *values):
            print(f"[demo service] {time.time():.3f} " + fmt % values, flush=True)

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("assets", type=pathlib.Path)
    parser.add_argument("--port", type=int, default=48600)
    parser.add_argument("--online", type=int, default=1234)
    parser.add_argument("--address", default="127.0.0.1:22005")
    parser.add_argument("--offer-update", metavar="VERSION")
    parser.add_argument("--foreign-key", action="store_true")
    parser.add_argument(
        "--update-installer",
        type=pathlib.Path,
        help="the installer the offered update holds (a stand-in script by default)",
    )
    parser.add_argument("--update-seconds", type=float, default=0.0)
    parser.add_argument("--release", type=pathlib.Path, metavar="DIR")
    parser.add_argument("--check-seconds", type=float, default=0.0)
    # Spreads the client archive over this long, so the install's progress shows.
    parser.add_argument("--install-seconds", type=float, default=0.0)
    parser.add_argument("--cut-install-once", action="store_true")
    parser.add_argument("--rtt", type=float, default=0.0, metavar="MS")
    parser.add_argument("--tls", action="store_true")
    args = parser.parse_args()
    if args.release is not None and args.offer_update:
        parser.error("--release and --offer-update each offer an update: give one")

    signature = (
        make_update(args.assets, args.offer_update, args.foreign_key, args.update_installer)
        if args.offer_update
        else None
    )
    origin = f"{'https' if args.tls else 'http'}://127.0.0.1:{args.port}"
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", args.port), handler_for(args, args.assets, origin, signature)
    )
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.assets / CERTIFICATE, args.assets / CERTIFICATE_KEY)
        # The handshake happens on the connection's own thread, at its first
        # read, so one slow client cannot hold up the others' accepts.
        server.socket = context.wrap_socket(
            server.socket, server_side=True, do_handshake_on_connect=False
        )
    print(f"[demo service] serving on {origin}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
