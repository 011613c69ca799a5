"""The local demo service (demo/service.py) for a test or a benchmark run, its
request log in a file."""
import pathlib
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
PORT = 48600


def serves_tls(assets):
    """Whether the build of these assets reaches the service over HTTPS: its
    build made the service a certificate among them."""
    return (pathlib.Path(assets) / "demo-service.crt").exists()


def start_demo_service(assets, log, *options):
    """The running service, once it serves, over HTTPS when the build of these
    assets asks for it; raises RuntimeError when it does not start."""
    if serves_tls(assets):
        options = ("--tls", *options)
    with log.open("w") as out:
        process = subprocess.Popen(
            [
                sys.executable,
                str(ROOT / "demo" / "service.py"),
                str(assets),
                "--port",
                str(PORT),
                *options,
            ],
            stdout=out,
            stderr=subprocess.STDOUT,
        )
    deadline = time.monotonic() + 30
    while "serving" not in log.read_text():
        if process.poll() is not None or time.monotonic() > deadline:
            process.kill()
            process.wait()
            raise RuntimeError(f"the demo service did not start: {log.read_text()}")
        time.sleep(0.1)
    return process
