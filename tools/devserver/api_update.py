"""Endpoints of the update feature (a mixin of Api; state through state.RESET_HOOKS).

GET /admin/version         the check: hasUpdate, latest, notes and the
                           signature of the announced file (admin token)
GET /admin/download/master the announced file itself (admin token)

What they answer is set with the test control POST /__test/update:

    {"hasUpdate": true, "latest": "1.9.0", "notes": "…",
     "content": "<Base64 of the file>" | "file": "/path/on/this/host",
     "signature": "<Base64 r||s>",
     "mode": "good" | "tampered" | "unsigned",
     "slow_ms": 0,
     "flood": {"announce": 2147483648 | null, "piece": 65536, "pause_ms": 10,
               "total": 1073741824} | null}

Fields left out keep their value; a reset clears everything.  "tampered"
serves the file with one byte changed (the signature stays that of the
original); "unsigned" leaves the signature out of the check answer;
"slow_ms" spreads the download over that many milliseconds.  "flood"
serves, instead of the file, zero bytes in pieces of "piece" bytes with
"pause_ms" between them until "total" bytes are sent or the client leaves,
announcing "announce" bytes (none: no Content-Length, the body ends with the
connection); a download that is too large, or never ends.  GET
/__test/update describes the current setting (size and SHA-256 of the file,
not the bytes).
"""

import base64
import binascii
import hashlib
import time

import control
import state
from http_util import ApiError, Reply
from routes import route

MODES = ("good", "tampered", "unsigned")
SLOW_PIECES = 20


class UpdateFeed:
    def __init__(self):
        self.has_update = False
        self.latest = ""
        self.notes = ""
        self.content = b""
        self.signature = ""
        self.mode = "good"
        self.slow_ms = 0
        self.flood = None

    def served_content(self):
        if self.mode != "tampered" or not self.content:
            return self.content
        data = bytearray(self.content)
        data[len(data) // 2] ^= 0x01
        return bytes(data)

    def describe(self):
        return {"hasUpdate": self.has_update, "latest": self.latest, "notes": self.notes,
                "size": len(self.content), "sha256": hashlib.sha256(self.content).hexdigest(),
                "signature": self.signature, "mode": self.mode, "slow_ms": self.slow_ms,
                "flood": self.flood}


def _reset_feed(world):
    world.update_feed = UpdateFeed()


state.RESET_HOOKS.append(_reset_feed)


class PacedReply(Reply):
    """A binary answer written in pieces over `total_ms` milliseconds."""

    def __init__(self, body, total_ms):
        super().__init__(200, body, "application/octet-stream")
        self.total_ms = total_ms

    def write_body(self, wfile):
        step = max(1, -(-len(self.body) // SLOW_PIECES))
        pause = self.total_ms / 1000.0 / SLOW_PIECES
        for start in range(0, len(self.body), step):
            wfile.write(self.body[start:start + step])
            wfile.flush()
            if start + step < len(self.body):
                time.sleep(pause)


class FloodReply(Reply):
    """Zero bytes in pieces, announced as `announce` bytes (None: not at all)."""

    def __init__(self, announce, piece, pause_ms, total):
        super().__init__(200, b"", "application/octet-stream")
        self.announced_length = announce
        self.piece = piece
        self.pause_ms = pause_ms
        self.total = total

    def write_body(self, wfile):
        block = bytes(self.piece)
        sent = 0
        while sent < self.total:
            n = min(self.piece, self.total - sent)
            wfile.write(block[:n])
            wfile.flush()
            sent += n
            if self.pause_ms:
                time.sleep(self.pause_ms / 1000.0)


def _check_flood(flood):
    if flood is None:
        return None
    if not isinstance(flood, dict):
        raise ApiError("flood must be an object or null", 400)

    def number(key, default, low, high):
        value = flood.get(key, default)
        if isinstance(value, bool) or not isinstance(value, int) or not low <= value <= high:
            raise ApiError("flood.%s must be a number from %d to %d" % (key, low, high), 400)
        return value

    announce = flood.get("announce")
    if announce is not None:
        announce = number("announce", 0, 1, 1 << 40)
    return {"announce": announce, "piece": number("piece", 65536, 1, 1 << 22),
            "pause_ms": number("pause_ms", 10, 0, 10000),
            "total": number("total", 1 << 30, 1, 1 << 40)}


class UpdateApi:
    @route("GET", "/admin/version", auth="admin")
    def admin_version(self, req):
        feed = self.world.update_feed
        with self.world.lock:
            answer = {"ok": True, "hasUpdate": feed.has_update, "latest": feed.latest,
                      "notes": feed.notes}
            if feed.mode != "unsigned":
                answer["signature"] = feed.signature
        return answer

    @route("GET", "/admin/download/master", auth="admin")
    def admin_download_master(self, req):
        feed = self.world.update_feed
        with self.world.lock:
            body, slow_ms, flood = feed.served_content(), feed.slow_ms, feed.flood
        if flood:
            return FloodReply(flood["announce"], flood["piece"], flood["pause_ms"],
                              flood["total"])
        if not body:
            raise ApiError("没有可用的更新包", 404)
        if slow_ms > 0:
            return PacedReply(body, slow_ms)
        return Reply(200, body, "application/octet-stream")


def configure_update(app, query, body):
    """POST /__test/update: sets what the update endpoints answer."""
    feed_fields = {}
    for key in ("latest", "notes", "signature"):
        if key in body:
            if not isinstance(body[key], str):
                raise ApiError("%s must be text" % key, 400)
            feed_fields[key] = body[key]
    if "hasUpdate" in body:
        if not isinstance(body["hasUpdate"], bool):
            raise ApiError("hasUpdate must be true or false", 400)
        feed_fields["has_update"] = body["hasUpdate"]
    if "mode" in body:
        if body["mode"] not in MODES:
            raise ApiError("mode must be one of " + ", ".join(MODES), 400)
        feed_fields["mode"] = body["mode"]
    if "slow_ms" in body:
        slow = body["slow_ms"]
        if isinstance(slow, bool) or not isinstance(slow, int) or not 0 <= slow <= 600000:
            raise ApiError("slow_ms must be a number of milliseconds", 400)
        feed_fields["slow_ms"] = slow
    if "flood" in body:
        feed_fields["flood"] = _check_flood(body["flood"])
    if "content" in body and "file" in body:
        raise ApiError("give content or file, not both", 400)
    if "content" in body:
        try:
            feed_fields["content"] = base64.b64decode(body["content"], validate=True)
        except (TypeError, binascii.Error):
            raise ApiError("content must be Base64", 400) from None
    if "file" in body:
        try:
            with open(str(body["file"]), "rb") as f:
                feed_fields["content"] = f.read()
        except OSError as exc:
            raise ApiError("cannot read file: %s" % exc, 400) from None
    world = app.world
    with world.lock:
        for name, value in feed_fields.items():
            setattr(world.update_feed, name, value)
        return {"ok": True, "update": world.update_feed.describe()}


def describe_update(app, query, body):
    with app.world.lock:
        return {"ok": True, "update": app.world.update_feed.describe()}


control.FEATURE_CONTROLS[("POST", "/__test/update")] = configure_update
control.FEATURE_CONTROLS[("GET", "/__test/update")] = describe_update
