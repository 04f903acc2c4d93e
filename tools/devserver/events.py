"""Event-stream fan-out for the development server.

Every open "/events" connection is one Stream with its own queue of byte
chunks.  Streams are grouped by the student id they belong to, so one user
may hold several streams at once (two consoles, a console and a test probe).
Publishing only reaches streams that are open at that moment; nothing is
kept for users without a stream.
"""

import json
import queue
import threading

# Put into a stream's queue to make its writer end the response.
CLOSE = object()

# Streams of one managed device ("/admin/dev-events") are grouped under this
# prefix and the device id; broadcasts to every user do not reach them.
DEVICE_PREFIX = "dev:"


def encode_data(data):
    """Text of a "data:" payload: dicts and lists become compact UTF-8 JSON."""
    if isinstance(data, (dict, list)):
        return json.dumps(data, ensure_ascii=False, separators=(",", ":"))
    return "" if data is None else str(data)


def format_event(name, data):
    """One event block: an optional "event:" line, one "data:" line per
    line of the payload, and the blank line that ends the block."""
    lines = []
    if name:
        lines.append("event: " + name)
    for part in encode_data(data).split("\n"):
        lines.append("data: " + part)
    return ("\n".join(lines) + "\n\n").encode("utf-8")


class Stream:
    """One open event-stream response."""

    def __init__(self, user, token):
        self.user = user
        self.token = token
        self.queue = queue.Queue()

    def put(self, chunk):
        self.queue.put(chunk)

    def close(self):
        self.queue.put(CLOSE)

    def next_chunk(self, timeout):
        """The next chunk, CLOSE, or None when nothing came within timeout."""
        try:
            return self.queue.get(timeout=timeout)
        except queue.Empty:
            return None


class EventHub:
    def __init__(self):
        self._lock = threading.Lock()
        self._streams = {}  # user -> [Stream]

    # -- connections -------------------------------------------------------

    def open(self, user, token=""):
        stream = Stream(user, token)
        with self._lock:
            self._streams.setdefault(user, []).append(stream)
        return stream

    def remove(self, stream):
        with self._lock:
            streams = self._streams.get(stream.user, [])
            if stream in streams:
                streams.remove(stream)
            if not streams:
                self._streams.pop(stream.user, None)

    def _targets(self, user):
        with self._lock:
            if user == "*":
                return [s for key, group in self._streams.items()
                        if not key.startswith(DEVICE_PREFIX) for s in group]
            return list(self._streams.get(user, []))

    def counts(self):
        with self._lock:
            return {user: len(group) for user, group in self._streams.items() if group}

    def is_connected(self, user):
        with self._lock:
            return bool(self._streams.get(user))

    # -- delivery ----------------------------------------------------------

    def push_chunk(self, user, chunk):
        """Queue raw bytes for every stream of user ("*" = everybody).
        Returns the number of streams reached."""
        targets = self._targets(user)
        for stream in targets:
            stream.put(chunk)
        return len(targets)

    def publish(self, user, name, data):
        return self.push_chunk(user, format_event(name, data))

    def publish_many(self, users, name, data):
        chunk = format_event(name, data)
        return sum(self.push_chunk(u, chunk) for u in dict.fromkeys(users))

    def broadcast(self, name, data):
        return self.push_chunk("*", format_event(name, data))

    # -- closing -----------------------------------------------------------

    def close_user(self, user, token=None):
        """End the streams of user; with token, only those opened with it.
        Closed streams leave the registry at once, so nothing published
        afterwards is queued for them."""
        with self._lock:
            group = self._streams.get(user, [])
            closing = [s for s in group if token is None or s.token == token]
            for stream in closing:
                group.remove(stream)
            if not group:
                self._streams.pop(user, None)
        for stream in closing:
            stream.close()
        return len(closing)

    def close_all(self):
        with self._lock:
            closing = [s for group in self._streams.values() for s in group]
            self._streams.clear()
        for stream in closing:
            stream.close()
        return len(closing)
