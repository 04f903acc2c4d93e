#!/usr/bin/env python3
"""Stand-in for the local model server, for the gateway's tests.

Speaks just enough of the model server's HTTP API: GET /v1/models and
POST /v1/chat/completions, both behind "Authorization: Bearer <key>".
HEAD /v1/models gets the head a GET would get. Never a real model: the
completion only reports what it received. A
completion asked with "stream": true is a server-sent event stream in the
chunked coding: one event every 50 ms (20 events, then "data: [DONE]").
Connections are kept open between requests (HTTP/1.1).

    model_server.py --port 0 --port-file FILE --key KEY
        [--status N] [--delay-ms N] [--close] [--lifetime SECONDS]

--port 0 picks a free port on 127.0.0.1; the port is printed ("PORT n") and
written to --port-file. --status/--delay-ms/--close set the behaviour of the
model endpoints (a status to answer with, a delay before answering, or a
connection closed without an answer).

Controls under /__standin/ (never behind the key):
    POST /__standin/behaviour  {"status":201,"delayMs":0,"close":false,"path":"/v1/..."}
                               "path" limits the behaviour to one path; further keys:
                               "shortBody": true   announce more bytes than are sent, then close
                               "location": "URL"   a Location header (with a 3xx status)
                               "bodyBytes": N      answer with N bytes of JSON-ish filler
                               "framing": how a completion's answer is framed, the
                                   connection kept open afterwards:
                                   "lengthAndChunked"  chunked, beside a Content-Length
                                                       that covers only its start
                                   "http10Chunked"     an HTTP/1.0 answer in the chunked
                                                       coding, with Connection: keep-alive
                               streams: "events": N, "intervalMs": N,
                               "breakAfter": N     close after N events, without the last chunk
                               "holdAfter": N      after N events, wait for /__standin/release
    POST /__standin/reset      default behaviour, empty journal
    GET  /__standin/journal    {"requests":[{method, path, userAgent, authorization,
                                 contentType, headerNames, body, bodyLength, clientPort}, ...]}
    GET  /__standin/streams    {"streams":[{eventsSent, end, firstEventAt, endedAt}, ...]}
                               end: "running", "complete", "broken on purpose", "client gone";
                               times are time.monotonic() seconds (one clock for the machine)
    POST /__standin/release    lets a held stream go on
    POST /__standin/quit       stops the server
"""

import argparse
import json
import os
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MODELS = {"object": "list", "data": [{"id": "standin-model", "object": "model", "owned_by": "tests"}]}


BEHAVIOUR_KEYS = ("status", "delayMs", "close", "path", "shortBody", "location", "bodyBytes",
                  "framing", "events", "intervalMs", "breakAfter", "holdAfter")


class State:
    def __init__(self, key, behaviour):
        self.lock = threading.Lock()
        self.key = key
        self.default_behaviour = dict(behaviour)
        self.behaviour = dict(behaviour)
        self.journal = []
        self.streams = []
        self.release = threading.Event()

    def reset(self):
        with self.lock:
            self.behaviour = dict(self.default_behaviour)
            self.journal = []
            self.streams = []
            self.release.clear()


def default_behaviour(args):
    return {"status": args.status, "delayMs": args.delay_ms, "close": args.close, "path": "",
            "events": args.events, "intervalMs": args.interval_ms}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "standin-model/1"

    def setup(self):
        super().setup()
        # Each write goes out at once: an event must not wait for the
        # acknowledgement of the head before it.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, fmt, *args):  # quiet
        pass

    def _body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _send(self, status, payload, content_type="application/json", extra=None):
        data = payload if isinstance(payload, bytes) else json.dumps(payload, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def _send_framed(self, framing, payload):
        """A JSON answer in the chunked coding with a doubtful head; the
        connection stays open for another request."""
        data = json.dumps(payload, separators=(",", ":")).encode("utf-8")
        if framing == "http10Chunked":
            head = b"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\n"
        else:
            head = b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"
        half = len(data) // 2
        body = b"%x\r\n%s\r\n%x\r\n%s\r\n0\r\n\r\n" % (half, data[:half], len(data) - half, data[half:])
        self.wfile.write(head + b"Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" + body)
        self.wfile.flush()

    def _control(self, body):
        state = self.server.state
        if self.path == "/__standin/journal" and self.command == "GET":
            with state.lock:
                self._send(200, {"requests": list(state.journal)})
            return
        if self.path == "/__standin/streams" and self.command == "GET":
            with state.lock:
                self._send(200, {"streams": [dict(x) for x in state.streams]})
            return
        if self.path == "/__standin/release" and self.command == "POST":
            state.release.set()
            self._send(200, {"ok": True})
            return
        if self.path == "/__standin/reset" and self.command == "POST":
            state.reset()
            self._send(200, {"ok": True})
            return
        if self.path == "/__standin/behaviour" and self.command == "POST":
            try:
                wanted = json.loads(body or b"{}")
            except ValueError:
                self._send(400, {"error": "bad json"})
                return
            with state.lock:
                b = dict(state.default_behaviour)
                b.update({k: wanted[k] for k in BEHAVIOUR_KEYS if k in wanted})
                state.behaviour = b
            self._send(200, {"ok": True})
            return
        if self.path == "/__standin/quit" and self.command == "POST":
            self._send(200, {"ok": True})
            threading.Thread(target=self.server.shutdown, daemon=True).start()
            return
        self._send(404, {"error": "no such control"})

    def _model(self, body):
        state = self.server.state
        entry = {
            "method": self.command,
            "path": self.path,
            "userAgent": self.headers.get("User-Agent", ""),
            "authorization": self.headers.get("Authorization", ""),
            "contentType": self.headers.get("Content-Type", ""),
            "headerNames": [name for name in self.headers.keys()],
            "body": body.decode("utf-8", "replace"),
            "bodyLength": len(body),
            "clientPort": self.client_address[1],
        }
        with state.lock:
            state.journal.append(entry)
            b = dict(state.behaviour)
        applies = not b.get("path") or b["path"] == self.path.split("?")[0]
        if applies and b.get("delayMs"):
            time.sleep(b["delayMs"] / 1000.0)
        if applies and b.get("close"):
            self.close_connection = True
            return
        if self.headers.get("Authorization", "") != "Bearer " + state.key:
            self._send(401, {"error": {"message": "invalid api key"}})
            return
        status = b.get("status") if applies and b.get("status") else 0
        extra = {}
        if applies and b.get("location"):
            extra["Location"] = b["location"]
        path = self.path.split("?")[0]
        if applies and b.get("shortBody"):
            # Announces more than it sends, then closes: an answer cut off.
            self.send_response(status or 200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b'{"id":"chatcmpl-standin","choices":[')
            self.close_connection = True
            return
        if applies and b.get("bodyBytes"):
            self._send(status or 200, b'"' + b"x" * max(0, int(b["bodyBytes"]) - 2) + b'"', extra=extra)
            return
        if path == "/v1/models" and self.command in ("GET", "HEAD"):
            # Deliberately not JSON's type: the gateway sets its own.
            self._send(status or 200, json.dumps(MODELS, separators=(",", ":")).encode(),
                       "text/plain; charset=us-ascii", extra)
        elif path == "/v1/chat/completions" and self.command == "POST":
            if self._wants_stream(body):
                self._stream(status or 200, b if applies else state.default_behaviour)
                return
            reply = {
                "id": "chatcmpl-standin",
                "object": "chat.completion",
                "model": "standin-model",
                "choices": [{"index": 0, "finish_reason": "stop",
                             "message": {"role": "assistant",
                                         "content": "received %d bytes" % len(body)}}],
            }
            if applies and b.get("framing"):
                self._send_framed(b["framing"], reply)
                return
            self._send(status or 200, reply, extra=extra)
        elif status:
            self._send(status, {"error": {"message": "forced status"}}, extra=extra)
        else:
            self._send(404, {"error": {"message": "not found"}})

    @staticmethod
    def _wants_stream(body):
        try:
            return json.loads(body or b"{}").get("stream") is True
        except (ValueError, AttributeError):
            return False

    def _stream(self, status, b):
        """Server-sent events in the chunked coding, one every intervalMs."""
        state = self.server.state
        events = int(b.get("events") or 20)
        interval = (b.get("intervalMs") if b.get("intervalMs") is not None else 50) / 1000.0
        break_after = b.get("breakAfter")
        hold_after = b.get("holdAfter")
        record = {"eventsSent": 0, "end": "running", "firstEventAt": None, "endedAt": None}
        with state.lock:
            state.streams.append(record)

        def finish(how):
            with state.lock:
                record["end"] = how
                record["endedAt"] = time.monotonic()

        self.send_response(status)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        try:
            for n in range(events):
                if break_after is not None and n >= break_after:
                    finish("broken on purpose")
                    self.close_connection = True
                    return
                if hold_after is not None and n == hold_after:
                    state.release.wait(60)
                if n:
                    time.sleep(interval)
                event = {"id": "chatcmpl-standin", "object": "chat.completion.chunk",
                         "choices": [{"index": 0, "delta": {"content": "token %d" % n}}]}
                data = ("data: " + json.dumps(event, separators=(",", ":")) + "\n\n").encode()
                handed = time.monotonic()  # the moment the event leaves the model
                self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
                with state.lock:
                    record["eventsSent"] = n + 1
                    if record["firstEventAt"] is None:
                        record["firstEventAt"] = handed
            done = b"data: [DONE]\n\n"
            self.wfile.write(b"%x\r\n%s\r\n0\r\n\r\n" % (len(done), done))
            finish("complete")
        except (BrokenPipeError, ConnectionResetError, ConnectionAbortedError):
            finish("client gone")
            self.close_connection = True

    def _handle(self):
        body = self._body()
        if self.path.startswith("/__standin/"):
            self._control(body)
        else:
            self._model(body)

    do_GET = _handle
    do_HEAD = _handle
    do_POST = _handle
    do_PUT = _handle
    do_DELETE = _handle
    do_PATCH = _handle


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 512  # load runs open hundreds of connections at once


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--port-file", default="")
    p.add_argument("--key", default="standin-key")
    p.add_argument("--status", type=int, default=0)
    p.add_argument("--delay-ms", type=int, default=0)
    p.add_argument("--close", action="store_true")
    p.add_argument("--events", type=int, default=20, help="events of a streamed completion")
    p.add_argument("--interval-ms", type=int, default=50, help="pause between two events")
    p.add_argument("--lifetime", type=float, default=900.0,
                   help="stop by itself after this many seconds (a test that dies leaves nothing behind)")
    args = p.parse_args(argv)

    server = Server(("127.0.0.1", args.port), Handler)
    server.state = State(args.key, default_behaviour(args))
    port = server.server_address[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(str(port))
        os.replace(tmp, args.port_file)
    print("PORT %d" % port, flush=True)
    if args.lifetime > 0:
        timer = threading.Timer(args.lifetime, server.shutdown)
        timer.daemon = True
        timer.start()
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
