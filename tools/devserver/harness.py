"""Shared helpers for the devserver self-tests: an in-process server per
test class, JSON calls over real HTTP, and an event-stream reader that cuts
blocks the way the console does (only at two consecutive line feeds)."""

import http.client
import json
import queue
import socket
import threading
import time
import unittest
from urllib.parse import quote

from server import App, shutdown_server, start_in_thread

BASE = "/im"


# Waits for things that should simply happen are generous: a busy machine may
# take seconds where an idle one takes milliseconds. Only the waits that prove
# something does NOT happen are short, and those cannot fail on a slow machine.
SUCCESS_WAIT_S = 30.0


def http_call(port, method, target, body=None, headers=None, timeout=SUCCESS_WAIT_S, context=None):
    """(status, headers dict, body bytes) of one request on a new connection."""
    if context is not None:
        conn = http.client.HTTPSConnection("127.0.0.1", port, timeout=timeout, context=context)
    else:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        if isinstance(body, (dict, list)):
            body = json.dumps(body, ensure_ascii=False)
        if isinstance(body, str):
            body = body.encode("utf-8")
        hdrs = {"Content-Type": "application/json; charset=utf-8"}
        hdrs.update(headers or {})
        conn.request(method, target, body=body, headers=hdrs)
        resp = conn.getresponse()
        return resp.status, dict(resp.getheaders()), resp.read()
    finally:
        conn.close()


def with_token_field(body, key, value):
    """Body dict with the token appended as its last field."""
    out = dict(body or {})
    out.pop(key, None)
    out[key] = value
    return out


class EventReader:
    """Reads one event stream on a background thread."""

    def __init__(self, port, token, base=BASE):
        self.events = queue.Queue()
        self.raw = bytearray()
        self.closed = threading.Event()
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=SUCCESS_WAIT_S)
        request = "GET %s/events?token=%s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % (base, token)
        self.sock.sendall(request.encode())
        self.status, self.headers, rest = self._read_head()
        self.thread = threading.Thread(target=self._run, args=(rest,), daemon=True)
        self.thread.start()

    def _read_head(self):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = self.sock.recv(4096)
            if not chunk:
                break
            data += chunk
        head, _, rest = data.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        status = int(lines[0].split()[1]) if lines and len(lines[0].split()) > 1 else 0
        headers = dict(line.split(": ", 1) for line in lines[1:] if ": " in line)
        return status, headers, rest

    def _run(self, pending):
        self.sock.settimeout(None)
        buf = b""
        data = pending
        while True:
            if data:
                self.raw.extend(data)
                buf += data
                while b"\n\n" in buf:
                    block, buf = buf.split(b"\n\n", 1)
                    name, payload = parse_block(block.decode("utf-8"))
                    if payload:
                        self.events.put((name, payload))
            try:
                data = self.sock.recv(8192)
            except OSError:
                break
            if not data:
                break
        self.closed.set()

    def next(self, timeout=SUCCESS_WAIT_S, name=None):
        """The next event (optionally the next one called name)."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no event %s within %.1fs" % (name or "", timeout))
            try:
                ev_name, data = self.events.get(timeout=left)
            except queue.Empty:
                continue
            if name is None or ev_name == name:
                return ev_name, data

    def next_json(self, name, timeout=SUCCESS_WAIT_S):
        return json.loads(self.next(timeout, name)[1])

    def drain(self, wait=0.2):
        """Events that arrive within wait seconds."""
        out = []
        deadline = time.monotonic() + wait
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return out
            try:
                out.append(self.events.get(timeout=left))
            except queue.Empty:
                return out

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.thread.join(timeout=SUCCESS_WAIT_S)


def parse_block(block):
    """(name, data) of one block, as the console's reader takes it apart."""
    name, data = "message", ""
    for line in block.split("\n"):
        line = line[:-1] if line.endswith("\r") else line
        if line.startswith("event:"):
            name = line[6:].lstrip(" ")
        elif line.startswith("data:"):
            data = (data + "\n" if data else "") + line[5:].lstrip(" ")
    return name, data


class ServerCase(unittest.TestCase):
    """A fresh demo state for every test, one server per test class."""

    keepalive_s = 5.0

    @classmethod
    def setUpClass(cls):
        cls.app = App(BASE, cls.keepalive_s, 0, log=None)
        cls.server = start_in_thread(cls.app)
        cls.port = cls.server.port

    @classmethod
    def tearDownClass(cls):
        shutdown_server(cls.server)

    def setUp(self):
        self.readers = []
        self.control("POST", "reset")

    def tearDown(self):
        for reader in self.readers:
            reader.close()

    # -- calls -------------------------------------------------------------

    def raw(self, method, target, body=None, headers=None):
        return http_call(self.port, method, target, body, headers)

    def control(self, method, name, body=None):
        status, _, data = self.raw(method, "/__test/" + name, body if body is not None else (
            {} if method == "POST" else None))
        self.assertEqual(status, 200, data)
        return json.loads(data)

    def api(self, method, endpoint, body=None, token=None, admin=None, query=None,
            expect=200):
        """JSON answer of an API call; the token goes where the console puts it."""
        params = dict(query or {})
        key, value = ("adminToken", admin) if admin is not None else ("token", token)
        if method == "GET":
            if value is not None:
                params[key] = value
            target = BASE + endpoint
            if params:
                target += "?" + "&".join("%s=%s" % (k, quote(str(v), safe=""))
                                         for k, v in params.items())
            status, headers, data = self.raw("GET", target)
        else:
            payload = with_token_field(body, key, value) if value is not None else (body or {})
            status, headers, data = self.raw(method, BASE + endpoint, payload)
        self.assertEqual(status, expect, data.decode("utf-8", "replace"))
        if headers.get("Content-Type", "").startswith("application/json"):
            return json.loads(data)
        return data

    def token(self, sid):
        return self.control("POST", "token", {"sid": sid})["token"]

    def admin_token(self):
        return self.control("POST", "token", {"admin": True})["adminToken"]

    def state(self):
        return self.control("GET", "state")

    def stream(self, token):
        """An open event stream; waits until the server has registered it."""
        before = self.control("GET", "streams")["total"]
        reader = EventReader(self.port, token)
        self.readers.append(reader)
        self.assertEqual(reader.status, 200)
        self.wait_until(lambda: self.control("GET", "streams")["total"] > before)
        return reader

    def wait_until(self, predicate, timeout=SUCCESS_WAIT_S):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate():
                return
            time.sleep(0.02)
        self.fail("condition not reached within %.1fs" % timeout)
