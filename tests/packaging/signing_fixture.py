"""What the release tests sign with, all made here by openssl: a test CA, a
code-signing certificate it issued (PKCS#12 under a password), and an RFC 3161
time-stamp authority on loopback that answers with `openssl ts -reply`.
"""
import http.server
import pathlib
import subprocess
import tempfile
import threading


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def issue(folder, ca, name, extensions):
    """A certificate for name issued by the CA, with its key: (pem, key)."""
    (folder / f"{name}.ext").write_text(extensions)
    openssl(
        "req",
        "-newkey",
        "rsa:2048",
        "-nodes",
        "-keyout",
        f"{name}.key",
        "-out",
        f"{name}.csr",
        "-subj",
        f"/CN=nimbo {name} (test)",
        cwd=folder,
    )
    openssl(
        "x509",
        "-req",
        "-in",
        f"{name}.csr",
        "-CA",
        ca.name,
        "-CAkey",
        "ca.key",
        "-CAcreateserial",
        "-days",
        "2",
        "-out",
        f"{name}.pem",
        "-extfile",
        f"{name}.ext",
        cwd=folder,
    )
    return folder / f"{name}.pem", folder / f"{name}.key"


class TestPki:
    """ca: the CA's certificate; certificate: the code-signer's PKCS#12."""

    def __init__(self, folder, password):
        self.folder = folder
        folder.mkdir(parents=True)
        openssl(
            "req",
            "-x509",
            "-newkey",
            "rsa:2048",
            "-nodes",
            "-keyout",
            "ca.key",
            "-out",
            "ca.pem",
            "-days",
            "2",
            "-subj",
            "/CN=nimbo test CA",
            "-addext",
            "basicConstraints=critical,CA:true",
            "-addext",
            "keyUsage=critical,keyCertSign,cRLSign",
            cwd=folder,
        )
        self.ca = folder / "ca.pem"
        signer, signer_key = issue(
            folder,
            self.ca,
            "signer",
            "basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\n"
            "extendedKeyUsage=codeSigning\n",
        )
        self.certificate = folder / "signer.p12"
        openssl(
            "pkcs12",
            "-export",
            "-inkey",
            signer_key.name,
            "-in",
            signer.name,
            "-certfile",
            "ca.pem",
            "-out",
            self.certificate.name,
            "-passout",
            f"pass:{password}",
            cwd=folder,
        )
        self.tsa, self.tsa_key = issue(
            folder,
            self.ca,
            "tsa",
            "basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\n"
            "extendedKeyUsage=critical,timeStamping\n",
        )


class TimeStampAuthority:
    """Answers time-stamp queries on loopback for as long as it is entered."""

    def __init__(self, pki):
        self.pki = pki
        folder = pki.folder
        (folder / "tsa-serial").write_text("01\n")
        self.config = folder / "tsa.cnf"
        self.config.write_text(
            "[tsa]\ndefault_tsa = tsa_config\n[tsa_config]\n"
            f"serial = {folder / 'tsa-serial'}\n"
            "signer_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
            "digests = sha256, sha384, sha512\naccuracy = secs:1\nordering = no\n"
            "tsa_name = no\ness_cert_id_chain = no\ness_cert_id_alg = sha256\n"
        )
        self.stamped = 0
        authority = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                if self.headers.get("Content-Type") != "application/timestamp-query":
                    self.send_error(415)
                    return
                reply = authority.reply(query)
                authority.stamped += 1
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"

    def reply(self, query):
        with tempfile.TemporaryDirectory() as temp:
            folder = pathlib.Path(temp)
            (folder / "query").write_bytes(query)
            openssl(
                "ts",
                "-reply",
                "-config",
                str(self.config),
                "-queryfile",
                "query",
                "-signer",
                str(self.pki.tsa),
                "-inkey",
                str(self.pki.tsa_key),
                "-chain",
                str(self.pki.ca),
                "-out",
                "reply",
                cwd=folder,
            )
            return (folder / "reply").read_bytes()

    def __enter__(self):
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
