#!/usr/bin/env python3
"""Stand-in for the local model server, for the gateway's tests.

Speaks just enough of the model server's HTTP API: GET /v1/models and
POST /v1/chat/completions, both behind "Authorization: Bearer <key>".
Never a real model: the completion only reports what it received.

    model_server.py --port 0 --port-file FILE --key KEY
        [--status N] [--delay-ms N] [--close] [--lifetime SECONDS]

--port 0 picks a free port on 127.0.0.1; the port is printed ("PORT n") and
written to --port-file. --status/--delay-ms/--close set the behaviour of the
model endpoints (a status to answer with, a delay before answering, or a
connection closed without an answer).

Controls under /__standin/ (never behind the key):
    POST /__standin/behaviour  {"status":201,"delayMs":0,"close":false,"path":"/v1/..."}
                               "path" limits the behaviour to one path
    POST /__standin/reset      default behaviour, empty journal
    GET  /__standin/journal    {"requests":[{method, path, userAgent, authorization,
                                 contentType, headerNames, body, bodyLength}, ...]}
    POST /__standin/quit       stops the server
"""

import argparse
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MODELS = {"object": "list", "data": [{"id": "standin-model", "object": "model", "owned_by": "tests"}]}


class State:
    def __init__(self, key, behaviour):
        self.lock = threading.Lock()
        self.key = key
        self.default_behaviour = dict(behaviour)
        self.behaviour = dict(behaviour)
        self.journal = []

    def reset(self):
        with self.lock:
            self.behaviour = dict(self.default_behaviour)
            self.journal = []


def default_behaviour(args):
    return {"status": args.status, "delayMs": args.delay_ms, "close": args.close, "path": ""}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "standin-model/1"

    def log_message(self, fmt, *args):  # quiet
        pass

    def _body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _send(self, status, payload, content_type="application/json"):
        data = payload if isinstance(payload, bytes) else json.dumps(payload, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _control(self, body):
        state = self.server.state
        if self.path == "/__standin/journal" and self.command == "GET":
            with state.lock:
                self._send(200, {"requests": list(state.journal)})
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
                b.update({k: wanted[k] for k in ("status", "delayMs", "close", "path") if k in wanted})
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
        path = self.path.split("?")[0]
        if path == "/v1/models" and self.command == "GET":
            # Deliberately not JSON's type: the gateway sets its own.
            self._send(status or 200, json.dumps(MODELS, separators=(",", ":")).encode(),
                       "text/plain; charset=us-ascii")
        elif path == "/v1/chat/completions" and self.command == "POST":
            reply = {
                "id": "chatcmpl-standin",
                "object": "chat.completion",
                "model": "standin-model",
                "choices": [{"index": 0, "finish_reason": "stop",
                             "message": {"role": "assistant",
                                         "content": "received %d bytes" % len(body)}}],
            }
            self._send(status or 200, reply)
        elif status:
            self._send(status, {"error": {"message": "forced status"}})
        else:
            self._send(404, {"error": {"message": "not found"}})

    def _handle(self):
        body = self._body()
        if self.path.startswith("/__standin/"):
            self._control(body)
        else:
            self._model(body)

    do_GET = _handle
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
