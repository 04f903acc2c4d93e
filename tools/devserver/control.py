"""Test controls under "/__test/": journal of API requests, forced answers,
event injection, direct logins and a state dump.

Control requests are never journaled and never affected by forced answers.
"""

import threading
import time
from urllib.parse import parse_qs

import remind
from http_util import ApiError, json_reply


# --------------------------------------------------------------------------
# request journal

class Journal:
    def __init__(self):
        self._lock = threading.Lock()
        self._entries = []
        self._seq = 0

    def add(self, method, target, endpoint, query, headers, body):
        with self._lock:
            self._seq += 1
            self._entries.append({"seq": self._seq, "method": method, "target": target,
                                  "path": endpoint, "query": query,
                                  "headers": headers, "body": body})
            return self._seq

    def since(self, seq=0):
        with self._lock:
            return [e for e in self._entries if e["seq"] > seq]

    def clear(self):
        with self._lock:
            self._entries.clear()
            self._seq = 0


# --------------------------------------------------------------------------
# forced answers

# Largest body a rule may make up ("size").
MAX_FILL_BYTES = 64 * 1024 * 1024


def filler_body(size):
    """A JSON object of exactly `size` bytes (at least 12) whose one field is
    a long run of filler naming no key an API answer carries."""
    head, tail = b'{"pad":"', b'"}'
    return head + b"x" * (size - len(head) - len(tail)) + tail


# Longest a held answer waits for its release.
MAX_HOLD_S = 120.0


class ForceRule:
    def __init__(self, path, status=None, count=1, delay_ms=0, body=None, cut=False,
                 close=False, size=None, hold=False):
        self.path = path
        self.status = status
        self.count = count          # -1 = until reset
        self.delay_ms = delay_ms
        self.body = body            # text or None
        self.cut = cut
        self.close = close          # close the connection without any answer
        self.size = size            # bytes of a made-up filler body, or None
        self.hold = hold            # the answer waits for POST /__test/release
        self.released = threading.Event()

    def describe(self):
        return {"path": self.path, "status": self.status, "count": self.count,
                "delay_ms": self.delay_ms, "body": self.body, "cut": self.cut,
                "close": self.close, "size": self.size, "hold": self.hold}

    def replaces_answer(self):
        """True when the rule supplies the answer itself; a rule with only a
        delay (or status 200 without body) lets the endpoint answer."""
        return (self.cut or self.close or self.size is not None or self.body is not None
                or self.status not in (None, 200))

    def given_body(self):
        """The body the rule names (bytes), or None when the endpoint's own
        answer (or a failure text) is meant."""
        if self.size is not None:
            return filler_body(self.size)
        return None if self.body is None else self.body.encode("utf-8")


class ForceRules:
    def __init__(self):
        self._lock = threading.Lock()
        self._rules = []

    def add(self, rule):
        with self._lock:
            self._rules.append(rule)

    def take(self, endpoint):
        """The first live rule for endpoint, with one use consumed."""
        with self._lock:
            for rule in self._rules:
                if rule.path == endpoint and rule.count != 0:
                    if rule.count > 0:
                        rule.count -= 1
                    return rule
            return None

    def pending(self):
        with self._lock:
            return [r.describe() for r in self._rules if r.count != 0]

    def clear(self, path=None):
        """Removes every rule, or those of one path; returns how many were live.
        Answers they hold are let go."""
        with self._lock:
            gone = [r for r in self._rules if path in (None, r.path)]
            self._rules = [r for r in self._rules if r not in gone]
        for r in gone:
            r.released.set()
        return sum(1 for r in gone if r.count != 0)

    def release(self, path=None):
        """Lets the answers held by the rules of one path (or all) go; returns
        how many rules were holding."""
        with self._lock:
            held = [r for r in self._rules if r.hold and path in (None, r.path)
                    and not r.released.is_set()]
        for r in held:
            r.released.set()
        return len(held)


# --------------------------------------------------------------------------
# control endpoints

# Controls of feature modules: (method, path) -> fn(app, query, body).
FEATURE_CONTROLS = {}


def parse_force(body):
    path = body.get("path")
    if not isinstance(path, str) or not path.startswith("/"):
        raise ApiError("path must be an endpoint path such as /login", 400)
    status = body.get("status")
    if status is not None and (not isinstance(status, int) or not 100 <= status <= 599):
        raise ApiError("status must be an HTTP status code", 400)
    count = body.get("count", 1)
    delay = body.get("delay_ms", 0)
    if not isinstance(count, int) or count < -1:
        raise ApiError("count must be a positive number or -1", 400)
    if not isinstance(delay, (int, float)) or delay < 0:
        raise ApiError("delay_ms must be a non-negative number", 400)
    text = body.get("body")
    if text is not None and not isinstance(text, str):
        text = json_reply(text).body.decode("utf-8")
    size = body.get("size")
    if size is not None and (not isinstance(size, int) or isinstance(size, bool)
                             or not 12 <= size <= MAX_FILL_BYTES):
        raise ApiError("size must be a number of bytes from 12 to %d" % MAX_FILL_BYTES, 400)
    if size is not None and text is not None:
        raise ApiError("a rule names either a body or a size", 400)
    return ForceRule(path, status, count, delay, text, bool(body.get("cut", False)),
                     bool(body.get("close", False)), size, bool(body.get("hold", False)))


class Control:
    def __init__(self, app):
        self.app = app
        self.routes = {
            ("POST", "/__test/reset"): self.reset,
            ("GET", "/__test/journal"): self.journal,
            ("POST", "/__test/push"): self.push,
            ("POST", "/__test/force"): self.force,
            ("GET", "/__test/force"): self.forces,
            ("POST", "/__test/unforce"): self.unforce,
            ("POST", "/__test/release"): self.release,
            ("POST", "/__test/drop-streams"): self.drop_streams,
            ("GET", "/__test/streams"): self.streams,
            ("POST", "/__test/token"): self.token,
            ("GET", "/__test/state"): self.state,
            ("POST", "/__test/ext"): self.ext,
            ("POST", "/__test/remind"): self.remind,
        }

    def handle(self, method, path, query_text, body):
        handler = self.routes.get((method, path))
        feature = FEATURE_CONTROLS.get((method, path))
        if handler is None and feature is not None:
            handler = lambda q, b: feature(self.app, q, b)
        if handler is None:
            raise ApiError("unknown control " + method + " " + path, 404)
        query = {k: v[0] for k, v in parse_qs(query_text, keep_blank_values=True).items()}
        return json_reply(handler(query, body))

    # -- handlers (query dict, body dict) -> JSON-able dict ----------------

    def reset(self, query, body):
        self.app.reset()
        return {"ok": True}

    def journal(self, query, body):
        since = query.get("since", "0")
        if not since.isdigit():
            raise ApiError("since must be a number", 400)
        return {"ok": True, "requests": self.app.journal.since(int(since))}

    def push(self, query, body):
        user = body.get("user", "*")
        if not isinstance(user, str) or user == "":
            raise ApiError("user must be a student id or *", 400)
        if "raw" in body:
            raw = body["raw"]
            if not isinstance(raw, str):
                raise ApiError("raw must be text", 400)
            delivered = self.app.hub.push_chunk(user, raw.encode("utf-8"))
        else:
            name = body.get("event", "")
            if not isinstance(name, str):
                raise ApiError("event must be text", 400)
            delivered = self.app.hub.publish(user, name, body.get("data", ""))
        return {"ok": True, "delivered": delivered}

    def force(self, query, body):
        rule = parse_force(body)
        self.app.forces.add(rule)
        return {"ok": True, "rule": rule.describe()}

    def unforce(self, query, body):
        path = body.get("path")
        if path is not None and not isinstance(path, str):
            raise ApiError("path must be an endpoint path", 400)
        return {"ok": True, "removed": self.app.forces.clear(path)}

    def release(self, query, body):
        path = body.get("path")
        if path is not None and not isinstance(path, str):
            raise ApiError("path must be an endpoint path", 400)
        return {"ok": True, "released": self.app.forces.release(path)}

    def forces(self, query, body):
        return {"ok": True, "rules": self.app.forces.pending()}

    def drop_streams(self, query, body):
        return {"ok": True, "dropped": self.app.hub.close_all()}

    def streams(self, query, body):
        counts = self.app.hub.counts()
        return {"ok": True, "open": counts, "total": sum(counts.values())}

    def token(self, query, body):
        world = self.app.world
        if body.get("admin") is True:
            return {"ok": True, "adminToken": world.admin_login().token}
        sid = body.get("sid")
        student = world.student(sid) if isinstance(sid, str) else None
        if student is None:
            raise ApiError("unknown sid", 400)
        session = world.login(student.sid, client=str(body.get("client", "test")),
                              os_name=str(body.get("os", "linux")),
                              device_id=str(body.get("deviceId", "test-device")),
                              device_name=str(body.get("deviceName", "test")))
        self.app.api.announce_online(student, True)
        return {"ok": True, "token": session.token, "sid": student.sid, "name": student.name}

    def state(self, query, body):
        dump = self.app.world.dump()
        dump["ok"] = True
        dump["streams"] = self.app.hub.counts()
        dump["forces"] = self.app.forces.pending()
        return dump

    def ext(self, query, body):
        """Inject an external (DingTalk / Xuexitong / WeChat) message."""
        user = body.get("user", "*")
        fields = [body.get(k, "") for k in ("channel", "sender", "title", "text")]
        if not isinstance(user, str) or not all(isinstance(f, str) for f in fields):
            raise ApiError("user, channel, sender, title and text must be text", 400)
        item = self.app.world.add_ext(*fields, to="" if user == "*" else user)
        delivered = self.app.hub.publish(user, "ext-message", item.to_json())
        return {"ok": True, "id": item.id, "delivered": delivered}

    def remind(self, query, body):
        """Send the class reminder of one course of a student now."""
        sid = body.get("sid")
        if not isinstance(sid, str):
            raise ApiError("sid required", 400)
        world = self.app.world
        with world.lock:
            courses = world.courses(sid)
            wanted = body.get("courseId")
            course = next((c for c in courses if wanted in (None, c.id)), None)
        if course is None:
            raise ApiError("no such course", 400)
        minutes = body.get("minutes", 10)
        if not isinstance(minutes, int):
            raise ApiError("minutes must be a number", 400)
        data = remind.remind_data(course, minutes)
        return {"ok": True, "data": data,
                "delivered": self.app.hub.publish(sid, "class-remind", data)}


def apply_delay(rule):
    """Holds the answer until the rule is released (a held rule), then waits
    its delay."""
    if rule is None:
        return
    if rule.hold:
        rule.released.wait(MAX_HOLD_S)
    if rule.delay_ms:
        time.sleep(rule.delay_ms / 1000.0)
