"""HTTP layer: request parsing, journal and forced answers, JSON replies and
event streams, on top of http.server's threading server."""

import json
import socket
import ssl
import sys
import threading
import traceback
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

import control
from api import Api
from events import CLOSE, EventHub
from http_util import JSON_TYPE, ApiError, Reply, Request, StreamReply, dump_json, error_reply
from remind import ReminderThread
from state import World

CONTROL_PREFIX = "/__test/"
# Network errors that only mean the client went away.
GONE = (BrokenPipeError, ConnectionResetError, ConnectionAbortedError,
        socket.timeout, ssl.SSLError)


class App:
    """Everything one server instance owns."""

    def __init__(self, base="/im", keepalive_s=5.0, remind_minutes=0, log=None):
        self.base = "/" + base.strip("/") if base.strip("/") else ""
        self.keepalive_s = keepalive_s
        self.log = log  # callable taking one line, or None for silence
        self.world = World()
        self.hub = EventHub()
        self.journal = control.Journal()
        self.forces = control.ForceRules()
        self.api = Api(self.world, self.hub)
        self.control = control.Control(self)
        self.reminders = None
        if remind_minutes > 0:
            self.reminders = ReminderThread(self.world, self.hub, remind_minutes)
            self.reminders.start()

    def reset(self):
        self.hub.close_all()
        self.forces.clear()
        self.journal.clear()
        self.world.reset()

    def endpoint_of(self, path):
        """The API path below the base path, or None for other paths."""
        if path == self.base:
            return ""
        if path.startswith(self.base + "/"):
            return path[len(self.base):]
        return None

    def stop(self):
        if self.reminders:
            self.reminders.stop()
        self.hub.close_all()


def parse_query(text):
    """First value of every key; blank values kept."""
    return {k: v[0] for k, v in parse_qs(text, keep_blank_values=True).items()}


def parse_body(raw):
    """The JSON object of a request body ({} when empty); ApiError 400 otherwise."""
    if not raw.strip():
        return {}
    try:
        value = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        raise ApiError("请求体不是有效的 JSON", 400) from None
    if not isinstance(value, dict):
        raise ApiError("请求体必须是 JSON 对象", 400)
    return value


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ZelWallDevServer/1.0"

    def version_string(self):
        return self.server_version

    @property
    def app(self):
        return self.server.app

    def log_message(self, fmt, *args):
        if self.app.log:
            self.app.log("%s %s" % (self.address_string(), fmt % args))

    # every method goes through one entry point
    def do_GET(self):
        self.handle_any()

    do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_GET

    def handle_any(self):
        try:
            self.dispatch()
        except GONE:
            self.close_connection = True
        except Exception:  # a handler bug must not kill the connection thread silently
            if self.app.log:
                self.app.log("internal error on %s %s\n%s"
                             % (self.command, self.path, traceback.format_exc()))
            try:
                self.send_reply(error_reply("internal server error", 500))
            except Exception:
                self.close_connection = True

    # -- request reading ---------------------------------------------------

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            return self.read_chunked()
        length = self.headers.get("Content-Length", "0").strip() or "0"
        if not length.isdigit():
            raise ApiError("bad Content-Length", 400)
        return self.rfile.read(int(length)) if int(length) else b""

    def read_chunked(self):
        parts = []
        while True:
            size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
            if size == 0:
                while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                    pass
                return b"".join(parts)
            parts.append(self.rfile.read(size))
            self.rfile.readline()

    def header_dict(self):
        out = {}
        for name, value in self.headers.items():
            out[name] = out[name] + ", " + value if name in out else value
        return out

    # -- routing -----------------------------------------------------------

    def dispatch(self):
        split = urlsplit(self.path)
        try:
            raw = self.read_body()
        except ApiError as exc:
            self.close_connection = True
            return self.send_reply(exc.reply())
        if split.path.startswith(CONTROL_PREFIX):
            return self.send_reply(self.run_control(split, raw))
        endpoint = self.app.endpoint_of(split.path)
        if endpoint is None:
            return self.send_reply(error_reply("not found: " + split.path, 404))
        query = parse_query(split.query)
        self.app.journal.add(self.command, self.path, endpoint, query, self.header_dict(),
                             raw.decode("utf-8", errors="replace"))
        rule = self.app.forces.take(endpoint)
        control.apply_delay(rule)
        if rule is not None and rule.replaces_answer():
            return self.send_forced(rule, lambda: self.run_api(endpoint, query, raw))
        reply = self.run_api(endpoint, query, raw)
        if isinstance(reply, StreamReply):
            return self.serve_stream(reply)
        return self.send_reply(reply)

    def run_control(self, split, raw):
        try:
            return self.app.control.handle(self.command, split.path, split.query, parse_body(raw))
        except ApiError as exc:
            return exc.reply()

    def run_api(self, endpoint, query, raw):
        try:
            body = parse_body(raw) if self.command != "GET" else {}
            req = Request(self.command, endpoint, query, body, raw, self.header_dict())
            return self.app.api.handle(req)
        except ApiError as exc:
            return exc.reply()

    # -- answers -----------------------------------------------------------

    def send_reply(self, reply):
        self.send_response(reply.status)
        self.send_header("Content-Type", reply.content_type)
        # A reply may announce a length of its own, or none (its body then
        # ends with the connection).
        announced = getattr(reply, "announced_length", len(reply.body))
        if announced is None:
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(announced))
        for name, value in reply.headers.items():
            self.send_header(name, value)
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            # A reply may write its body itself (in pieces, paced).
            write_body = getattr(reply, "write_body", None)
            if write_body is not None:
                write_body(self.wfile)
            else:
                self.wfile.write(reply.body)

    def send_forced(self, rule, normal_answer):
        if rule.close:
            # The request was read; the connection ends without a byte of answer.
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return None
        given = rule.given_body()
        if not rule.cut:
            status = rule.status or 200
            if given is None:
                body = dump_json({"ok": False, "error": "forced status %d" % status})
            else:
                body = given
            return self.send_reply(Reply(status, body))
        # A body cut short: the declared length exceeds what is sent, then the
        # connection closes.  Without a given body, half of the real answer.
        if given is not None:
            sent = given
            content_type = JSON_TYPE
        else:
            answer = normal_answer()
            if isinstance(answer, StreamReply):
                answer = error_reply("stream cut")
            sent, content_type = answer.body[:len(answer.body) // 2], answer.content_type
        self.close_connection = True
        self.send_response(rule.status or 200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(sent) + max(1024, len(sent))))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(sent)
        self.wfile.flush()
        try:
            self.connection.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def serve_stream(self, reply):
        stream = self.app.hub.open(reply.user, reply.token)
        self.close_connection = True
        try:
            self.send_response(200)
            self.send_header("Content-Type", "text/event-stream; charset=utf-8")
            self.send_header("Cache-Control", "no-cache")
            self.send_header("X-Accel-Buffering", "no")
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b": connected\n\n")
            self.wfile.flush()
            while True:
                chunk = stream.next_chunk(self.app.keepalive_s)
                if chunk is CLOSE:
                    break
                self.wfile.write(b": ka\n\n" if chunk is None else chunk)
                self.wfile.flush()
        except GONE:
            pass
        finally:
            self.app.hub.remove(stream)


class DevHTTPServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, app, port=0, ssl_context=None):
        self.app = app
        self.ssl_context = ssl_context
        super().__init__(("127.0.0.1", port), Handler)

    def get_request(self):
        sock, addr = super().get_request()
        if self.ssl_context is not None:
            # The handshake runs on the connection's own thread (first read),
            # so a client that never completes it cannot stall accept().
            sock = self.ssl_context.wrap_socket(sock, server_side=True,
                                                do_handshake_on_connect=False)
        return sock, addr

    def handle_error(self, request, client_address):
        exc = sys.exc_info()[1]
        if self.app.log and not isinstance(exc, GONE + (OSError,)):
            self.app.log("connection error from %s: %r" % (client_address[0], exc))

    @property
    def port(self):
        return self.server_address[1]


def make_ssl_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def start_in_thread(app, port=0, ssl_context=None):
    """Start serving on a background thread; returns the server (call
    shutdown_server to stop it)."""
    server = DevHTTPServer(app, port, ssl_context)
    thread = threading.Thread(target=server.serve_forever, name="devserver",
                              kwargs={"poll_interval": 0.05}, daemon=True)
    thread.start()
    server.thread = thread
    return server


def shutdown_server(server):
    server.app.stop()
    server.shutdown()
    server.server_close()
    server.thread.join(timeout=5)
