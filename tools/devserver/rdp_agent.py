"""A synthetic desktop agent for the remote desktop endpoints.

Every remote desktop target (a student's own computer, keyed by the student
id, or a managed device, keyed by "dev:" + device id) has an agent that may
be online, a Windows account the sign-in is checked against, and, once
signed in, a streamer thread that sends "rdp-frame" events with real JPEG
frames of a moving test picture on the target's event streams.

Frames are rendered with ImageMagick's convert, a whole cycle in one call,
and cached per size; the streamer then only cycles through the cached
Base64 texts, so the rate holds at any size and the server stays responsive.
"""

import base64
import math
import os
import shutil
import subprocess
import tempfile
import threading
import time
from collections import OrderedDict, deque

from events import DEVICE_PREFIX

WIN_USER = "zel"
WIN_PASSWORD = "zel123"
REFUSED = "Windows 账户或密码错误"
AGENT_OFFLINE = "桌面端未运行"
DEVICE_OFFLINE = "设备 agent 未上线"
PENDING = "已提交，等待桌面端校验"

# Students whose desktop agent is running in the demo.
DEMO_USER_AGENTS = ("2024001",)
# Managed devices with an agent: id -> online.
DEMO_DEVICES = OrderedDict([("gpu-node-01", True), ("cpu-node-02", True),
                            ("lab&pc 3", True), ("gpu-node-04", False)])

DEFAULT_SIZE = (1280, 720)
DEFAULT_FPS = 10.0
DEFAULT_CYCLE = 30
MAX_SIDE = 7680
MAX_FPS = 120.0
MAX_CYCLE = 240
# A streamer without any listener ends after this long; the next request
# about its target starts it again.
IDLE_EXIT_S = 10.0
# The verdict that arrives as an event comes this much after the reply.
EVENT_VERDICT_DELAY_S = 0.3
INPUT_LOG_LIMIT = 10000
# Frames whose sending is remembered (frame number in the cycle, wall time).
SEND_LOG_LIMIT = 8192


# --------------------------------------------------------------------------
# frames

def convert_command():
    return shutil.which("convert")


def _draw_args(width, height, count):
    """convert arguments for `count` frames of the test picture."""
    w, h = width, height
    args = ["-size", "%dx%d" % (w, h), "gradient:#10243f-#0d4d57"]
    grid = []
    for x in range(0, w, max(1, w // 12)):
        grid.append("line %d,0 %d,%d" % (x, x, h))
    for y in range(0, h, max(1, h // 8)):
        grid.append("line 0,%d %d,%d" % (y, w, y))
    args += ["-stroke", "#2a4a6a", "-strokewidth", str(max(1, w // 640)),
             "-draw", " ".join(grid), "-stroke", "none"]
    bars = ["#e6e6e6", "#e6e61e", "#1ee6e6", "#1ee61e", "#e61ee6", "#e61e1e", "#1e1ee6"]
    bar_w = w / len(bars)
    bar_h = max(2, h // 12)
    for i, colour in enumerate(bars):
        args += ["-fill", colour, "-draw", "rectangle %d,0 %d,%d"
                 % (int(i * bar_w), max(int(i * bar_w), int((i + 1) * bar_w) - 1), bar_h)]
    args += ["-write", "mpr:bg", "+delete"]
    cell = max(2, h // 20)
    for i in range(count):
        t = i / count
        box_w, box_h = max(2, w // 6), max(2, h // 5)
        bx = int(t * (w - box_w))
        by = int(h / 2 - box_h / 2 + math.sin(2 * math.pi * t) * h / 4)
        cx = int(w / 2 + math.cos(2 * math.pi * t) * w / 5)
        cy = int(h / 2 + math.sin(2 * math.pi * t) * h / 5)
        sweep = int(t * w)
        args += ["(", "mpr:bg",
                 "-fill", "#f59e0b", "-draw", "rectangle %d,%d %d,%d" % (bx, by, bx + box_w, by + box_h),
                 "-fill", "#ef4444", "-draw", "circle %d,%d %d,%d" % (cx, cy, cx + max(2, h // 20), cy),
                 "-fill", "#22c55e", "-draw", "rectangle %d,%d %d,%d"
                 % (sweep, bar_h + 1, min(w - 1, sweep + max(1, w // 200)), h - 1)]
        # The frame number in binary, lowest bit on the right.
        for bit in range(8):
            x0 = w - (bit + 1) * (cell + 4) - 8
            y0 = h - cell - 12
            colour = "#f2f2f2" if (i >> bit) & 1 else "#333333"
            args += ["-fill", colour, "-draw", "rectangle %d,%d %d,%d" % (x0, y0, x0 + cell, y0 + cell)]
        args += [")"]
    return args


def render_cycle(width, height, count, quality=70):
    """JPEG bytes of `count` frames of the moving test picture, or raise
    RuntimeError when they cannot be made."""
    tool = convert_command()
    if tool is None:
        raise RuntimeError("ImageMagick convert not found")
    with tempfile.TemporaryDirectory(prefix="zel-rdp-") as tmp:
        pattern = os.path.join(tmp, "f-%04d.jpg")
        cmd = [tool] + _draw_args(width, height, count) + [
            "-quality", str(quality), "-sampling-factor", "2x2", "-strip",
            "-interlace", "none", "+adjoin", pattern]
        run = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             timeout=120, check=False)
        frames = []
        for i in range(count):
            path = pattern % i
            if not os.path.exists(path):
                break
            with open(path, "rb") as fh:
                frames.append(fh.read())
    if run.returncode != 0 or len(frames) != count:
        raise RuntimeError("convert failed: %s" % run.stderr.decode("utf-8", "replace")[:300])
    return frames


def jpeg_size(data):
    """(width, height) from a baseline or progressive JPEG's frame header."""
    i = 2
    while i + 9 < len(data):
        if data[i] != 0xFF:
            i += 1
            continue
        marker = data[i + 1]
        if marker in (0xC0, 0xC1, 0xC2):
            return int.from_bytes(data[i + 7:i + 9], "big"), int.from_bytes(data[i + 5:i + 7], "big")
        if marker == 0xD8 or 0xD0 <= marker <= 0xD7 or marker == 0xFF:
            i += 1 if marker == 0xFF else 2
            continue
        i += 2 + int.from_bytes(data[i + 2:i + 4], "big")
    return None


class FrameCache:
    """Base64 texts of rendered cycles, per (width, height, count); the few
    most recently used sizes are kept."""

    def __init__(self, keep=4):
        self._lock = threading.Lock()
        self._keep = keep
        self._cycles = OrderedDict()  # key -> list of base64 texts
        self._rendering = {}          # key -> Event set when done

    def get(self, width, height, count):
        key = (width, height, count)
        while True:
            with self._lock:
                if key in self._cycles:
                    self._cycles.move_to_end(key)
                    return self._cycles[key]
                pending = self._rendering.get(key)
                if pending is None:
                    pending = self._rendering[key] = threading.Event()
                    owner = True
                else:
                    owner = False
            if not owner:
                pending.wait(180)
                with self._lock:
                    if key in self._cycles:
                        return self._cycles[key]
                raise RuntimeError("frames of %dx%d could not be made" % (width, height))
            try:
                texts = [base64.b64encode(f).decode("ascii")
                         for f in render_cycle(width, height, count)]
                with self._lock:
                    self._cycles[key] = texts
                    while len(self._cycles) > self._keep:
                        self._cycles.popitem(last=False)
                return texts
            finally:
                with self._lock:
                    self._rendering.pop(key, None)
                pending.set()


FRAMES = FrameCache()


# --------------------------------------------------------------------------
# targets

class Target:
    """The agent of one computer."""

    def __init__(self, key, device_id=None, online=False):
        self.key = key                # event-stream key: sid or "dev:" + id
        self.device_id = device_id    # None for a student's own computer
        self.agent_online = online
        self.authed = False
        self.accept = True            # False: every sign-in is refused
        self.win_user = WIN_USER
        self.win_pwd = WIN_PASSWORD
        self.reason = REFUSED         # refusal reason ("" lets the console use its own)
        self.verdict = "reply"        # "reply", or "event" (the verdict follows as an event)
        self.width, self.height = DEFAULT_SIZE
        self.screen = None            # announced (w, h); None = the frame's size
        self.fps = DEFAULT_FPS
        self.cycle = DEFAULT_CYCLE
        self.wrap = False             # Base64 broken into lines of 76
        self.paused = False           # signed in, but no frames are sent
        self.last_frame = None        # (data, w, h)
        self.frames_sent = 0          # frames published to at least one stream
        self.frames_made = 0
        self.inputs = []
        self.input_seq = 0
        self.auths = []               # (winUser, accepted)
        self.streamer = None
        self.error = ""
        self.sends = deque(maxlen=SEND_LOG_LIMIT)  # (frame number in the cycle, time.time())

    def frame_json(self, data, w, h):
        out = {"data": data, "w": w, "h": h}
        if self.device_id is not None:
            out["deviceId"] = self.device_id  # last: the console reads keys by first occurrence
        return out

    def status_event(self):
        if self.device_id is None:
            return {"agentOnline": self.agent_online, "authed": self.authed}
        return {"online": self.agent_online, "authed": self.authed, "deviceId": self.device_id}

    def describe(self, inputs=True):
        out = {"key": self.key, "deviceId": self.device_id, "agentOnline": self.agent_online,
               "authed": self.authed, "accept": self.accept, "winUser": self.win_user,
               "reason": self.reason, "verdict": self.verdict, "width": self.width,
               "height": self.height, "screen": list(self.screen) if self.screen else None,
               "fps": self.fps, "frames": self.cycle, "wrap": self.wrap, "paused": self.paused,
               "framesSent": self.frames_sent, "framesMade": self.frames_made,
               "streaming": self.streamer is not None, "error": self.error,
               "auths": [{"winUser": u, "ok": ok} for u, ok in self.auths]}
        if inputs:
            out["inputs"] = list(self.inputs)
        return out


class Streamer(threading.Thread):
    def __init__(self, agent, target):
        super().__init__(name="rdp-agent " + target.key, daemon=True)
        self.agent = agent
        self.target = target
        self.stop = threading.Event()

    def run(self):
        t = self.target
        try:
            with self.agent.lock:
                size = (t.width, t.height, t.cycle)
            try:
                frames = FRAMES.get(*size)
            except RuntimeError as exc:
                with self.agent.lock:
                    t.error = str(exc)
                return
            index = 0
            next_at = time.monotonic()
            idle_since = None
            while not self.stop.is_set():
                with self.agent.lock:
                    if t.streamer is not self or not (t.agent_online and t.authed):
                        return
                    if (t.width, t.height, t.cycle) != size:
                        return  # a new size: the agent starts another streamer
                    paused = t.paused
                    period = 1.0 / t.fps
                if paused:
                    idle_since = None
                    next_at = time.monotonic() + period
                    self.stop.wait(period)
                    continue
                with self.agent.lock:
                    data = frames[index % len(frames)]
                    if t.wrap:
                        data = "\n".join(data[i:i + 76] for i in range(0, len(data), 76))
                    w, h = t.screen if t.screen else (t.width, t.height)
                    t.last_frame = (data, w, h)
                    t.frames_made += 1
                    period = 1.0 / t.fps
                    event = t.frame_json(data, w, h)
                sent_at = time.time()
                reached = self.agent.hub.publish(t.key, "rdp-frame", event) if self.agent.hub else 0
                now = time.monotonic()
                if reached:
                    idle_since = None
                    with self.agent.lock:
                        t.frames_sent += 1
                        t.sends.append((index % len(frames), sent_at))
                elif idle_since is None:
                    idle_since = now
                elif now - idle_since > IDLE_EXIT_S:
                    return
                index += 1
                next_at += period
                if next_at < now - period:
                    next_at = now  # fell behind: keep the rate, do not burst
                self.stop.wait(max(0.0, next_at - now))
        finally:
            with self.agent.lock:
                if t.streamer is self:
                    t.streamer = None


class RdpAgent:
    """All targets of one world."""

    def __init__(self):
        self.lock = threading.RLock()
        self.hub = None
        self.targets = {}
        self.stopped = False
        for sid in DEMO_USER_AGENTS:
            self.targets[sid] = Target(sid, online=True)
        for device_id, online in DEMO_DEVICES.items():
            key = DEVICE_PREFIX + device_id
            self.targets[key] = Target(key, device_id, online)

    def user(self, sid, create=True):
        with self.lock:
            target = self.targets.get(sid)
            if target is None and create:
                target = self.targets[sid] = Target(sid)
            return target

    def device(self, device_id, create=False):
        key = DEVICE_PREFIX + device_id
        with self.lock:
            target = self.targets.get(key)
            if target is None and create:
                target = self.targets[key] = Target(key, device_id)
            return target

    def publish(self, target, name, data):
        return self.hub.publish(target.key, name, data) if self.hub else 0

    def ensure_streaming(self, target):
        """Starts the target's streamer when it is signed in and has none."""
        with self.lock:
            if self.stopped or target.streamer is not None:
                return
            if not (target.agent_online and target.authed):
                return
            target.error = ""
            target.streamer = Streamer(self, target)
            target.streamer.start()

    def restart_streaming(self, target):
        with self.lock:
            if target.streamer is not None:
                target.streamer.stop.set()
                target.streamer = None
        self.ensure_streaming(target)

    def set_flags(self, target, online=None, authed=None):
        """Changes the agent's flags; announces a change as "rdp-status"."""
        with self.lock:
            before = (target.agent_online, target.authed)
            if online is not None:
                target.agent_online = online
                if not online:
                    target.authed = False
            if authed is not None:
                target.authed = authed and target.agent_online
            changed = before != (target.agent_online, target.authed)
            event = target.status_event()
        if changed:
            self.publish(target, "rdp-status", event)
        self.ensure_streaming(target)
        return changed

    def sign_in(self, target, win_user, win_pwd):
        """(ok, reason) of a sign-in, and the flags changed accordingly."""
        with self.lock:
            if not target.agent_online:
                return False, AGENT_OFFLINE if target.device_id is None else DEVICE_OFFLINE
            ok = (target.accept and win_user == target.win_user and win_pwd == target.win_pwd)
            target.auths.append((win_user, ok))
            reason = "" if ok else target.reason
        self.set_flags(target, authed=ok)
        return ok, reason

    def record_input(self, target, kind, x, y, button):
        with self.lock:
            target.input_seq += 1
            target.inputs.append({"seq": target.input_seq, "type": kind, "x": x, "y": y,
                                  "button": button})
            del target.inputs[:-INPUT_LOG_LIMIT]
            return target.input_seq

    def status(self, target):
        """The status reply of a target (None = unknown device: offline)."""
        with self.lock:
            if target is None:
                return {"ok": True, "agentOnline": False, "authed": False, "lastFrame": None}
            frame = None
            if target.agent_online and target.authed and target.last_frame:
                data, w, h = target.last_frame
                frame = {"data": data, "w": w, "h": h}
            reply = {"ok": True, "agentOnline": target.agent_online, "authed": target.authed,
                     "lastFrame": frame}
        self.ensure_streaming(target)
        return reply

    def stop_all(self):
        with self.lock:
            self.stopped = True
            for target in self.targets.values():
                if target.streamer is not None:
                    target.streamer.stop.set()
                    target.streamer = None
