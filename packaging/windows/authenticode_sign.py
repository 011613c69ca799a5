#!/usr/bin/env python3
"""Signs Windows programs in place with Authenticode: osslsigncode, SHA-256,
and an RFC 3161 time stamp, so that the signature outlives the certificate.

    authenticode_sign.py FILE...

Everything else comes from the environment, set by the release tool:
    NIMBO_AUTHENTICODE_CERTIFICATE    the PKCS#12 file (certificate and key)
    NIMBO_AUTHENTICODE_PASSWORD_FILE  a private file holding its password
    NIMBO_AUTHENTICODE_TIMESTAMP_URL  the time-stamp authority
The password itself never reaches a command line or this program's output;
makensis runs this on the uninstaller it writes.
"""
import os
import pathlib
import subprocess
import sys


class SigningFailed(Exception):
    pass


def sign(path, certificate, password_file, timestamp_url):
    path = pathlib.Path(path)
    signed = path.with_name(path.name + ".signing")
    signed.unlink(missing_ok=True)
    result = subprocess.run(
        [
            "osslsigncode",
            "sign",
            "-pkcs12",
            str(certificate),
            "-readpass",
            str(password_file),
            "-h",
            "sha256",
            "-ts",
            timestamp_url,
            "-in",
            str(path),
            "-out",
            str(signed),
        ],
        capture_output=True,
        text=True,
        stdin=subprocess.DEVNULL,
    )
    if result.returncode != 0 or not signed.is_file():
        signed.unlink(missing_ok=True)
        # osslsigncode's own words: it never prints the password.
        reason = (result.stderr or result.stdout).strip() or f"exit {result.returncode}"
        raise SigningFailed(f"osslsigncode could not sign {path.name}: {reason}")
    signed.chmod(path.stat().st_mode & 0o777)
    signed.replace(path)


def main(argv):
    try:
        certificate = os.environ["NIMBO_AUTHENTICODE_CERTIFICATE"]
        password_file = os.environ["NIMBO_AUTHENTICODE_PASSWORD_FILE"]
        timestamp_url = os.environ["NIMBO_AUTHENTICODE_TIMESTAMP_URL"]
    except KeyError as missing:
        print(f"authenticode_sign: {missing.args[0]} is not set", file=sys.stderr)
        return 2
    try:
        for path in argv:
            sign(path, certificate, password_file, timestamp_url)
    except SigningFailed as failure:
        print(f"authenticode_sign: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
