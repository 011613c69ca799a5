"""A small DevTools protocol client over one WebSocket (RFC 6455), enough for
a test to read a page and take its picture: masked text frames out,
fragmented frames in, replies matched to their commands, events skipped."""
import base64
import itertools
import json
import os
import socket
import struct
import urllib.request

from ws_client import masked_frame


def page_targets(port):
    """The page targets of the browser listening on `port`, as /json/list gives them."""
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=5) as answer:
        return [t for t in json.load(answer) if t.get("type") == "page"]


class DevToolsError(RuntimeError):
    pass


class DevToolsClient:
    def __init__(self, websocket_url, timeout=30):
        rest = websocket_url.removeprefix("ws://")
        address, path = rest.split("/", 1)
        host, port = address.rsplit(":", 1)
        self.sock = socket.create_connection((host, int(port)), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(
            (
                f"GET /{path} HTTP/1.1\r\nHost: {address}\r\nUpgrade: websocket\r\n"
                f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                "Sec-WebSocket-Version: 13\r\n\r\n"
            ).encode()
        )
        response = b""
        while b"\r\n\r\n" not in response:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("the browser closed the handshake")
            response += chunk
        head, self.buffer = response.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError(head.decode(errors="replace"))
        self.ids = itertools.count(1)

    def _read_exact(self, count):
        while len(self.buffer) < count:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise ConnectionError("the browser closed the connection")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def _read_message(self):
        parts = []
        while True:
            first, second = self._read_exact(2)
            length = second & 0x7F
            if length == 126:
                (length,) = struct.unpack(">H", self._read_exact(2))
            elif length == 127:
                (length,) = struct.unpack(">Q", self._read_exact(8))
            payload = self._read_exact(length)
            opcode = first & 0x0F
            if opcode == 0x8:
                raise ConnectionError("the browser closed the connection")
            if opcode in (0x1, 0x2, 0x0):
                parts.append(payload)
            if first & 0x80 and opcode != 0x9 and opcode != 0xA:
                return b"".join(parts).decode()

    def _send(self, text):
        self.sock.sendall(masked_frame(0x1, text.encode()))

    def send(self, method, **params):
        """Sends one command without waiting for an answer that may never come."""
        self._send(json.dumps({"id": next(self.ids), "method": method, "params": params}))

    def call(self, method, **params):
        """The result of one command; raises DevToolsError with DevTools' message."""
        ident = next(self.ids)
        self._send(json.dumps({"id": ident, "method": method, "params": params}))
        while True:
            message = json.loads(self._read_message())
            if message.get("id") != ident:
                continue
            if "error" in message:
                raise DevToolsError(message["error"].get("message", "error"))
            return message.get("result", {})

    def evaluate(self, expression, await_promise=False):
        """The value of `expression` in the page; raises DevToolsError when it throws."""
        result = self.call(
            "Runtime.evaluate",
            expression=expression,
            returnByValue=True,
            awaitPromise=await_promise,
        )
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            thrown = details.get("exception", {})
            # An Error has a description; a rejection with a plain text has its value.
            text = thrown.get("description") or thrown.get("value") or details.get("text")
            raise DevToolsError(f"the page threw: {text}")
        return result["result"].get("value")

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        path.write_bytes(base64.b64decode(data))

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass
