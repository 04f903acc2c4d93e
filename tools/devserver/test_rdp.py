import base64
import json
import queue
import socket
import threading
import time
import unittest
from urllib.parse import quote

import rdp_agent
from harness import BASE, EventReader, ServerCase

HAVE_CONVERT = rdp_agent.convert_command() is not None


class StreamReader(EventReader):
    """An event stream on any path (the device streams)."""

    def __init__(self, port, target):
        self.events = queue.Queue()
        self.raw = bytearray()
        self.closed = threading.Event()
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        request = "GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % target
        self.sock.sendall(request.encode())
        self.status, self.headers, rest = self._read_head()
        self.thread = threading.Thread(target=self._run, args=(rest,), daemon=True)
        self.thread.start()


def jpeg_frame(test, data):
    """The JPEG bytes of a frame's Base64 text, checked to be a whole JPEG."""
    raw = base64.b64decode("".join(data.split()), validate=True)
    test.assertEqual(raw[:3], b"\xff\xd8\xff")
    test.assertEqual(raw[-2:], b"\xff\xd9")
    return raw


class RdpCase(ServerCase):
    sid = "2024001"

    def setUp(self):
        super().setUp()
        self.user = self.token(self.sid)

    def rdp(self, **body):
        return self.control("POST", "rdp", body)

    def rdp_state(self, **query):
        status, _, data = self.raw("GET", "/__test/rdp?" + "&".join(
            "%s=%s" % (k, quote(v, safe="")) for k, v in query.items()))
        self.assertEqual(status, 200, data)
        return json.loads(data)

    def device_stream(self, admin, device_id):
        before = self.control("GET", "streams")["total"]
        reader = StreamReader(self.port, "%s/admin/dev-events?adminToken=%s&deviceId=%s"
                              % (BASE, admin, quote(device_id, safe="")))
        self.readers.append(reader)
        self.assertEqual(reader.status, 200)
        self.wait_until(lambda: self.control("GET", "streams")["total"] > before)
        return reader


class OwnComputerTest(RdpCase):
    def test_status_before_and_after_sign_in(self):
        status = self.api("GET", "/rdp/status", token=self.user)
        self.assertEqual(status, {"ok": True, "agentOnline": True, "authed": False,
                                  "lastFrame": None})
        other = self.api("GET", "/rdp/status", token=self.token("2024002"))
        self.assertFalse(other["agentOnline"])
        self.rdp(sid=self.sid, fps=20, width=160, height=90, frames=4)
        events = self.stream(self.user)
        self.assertEqual(self.api("POST", "/rdp/auth", {"winUser": "zel", "winPwd": "zel123"},
                                  token=self.user), {"ok": True})
        self.assertEqual(json.loads(events.next(name="rdp-status")[1]),
                         {"agentOnline": True, "authed": True})
        if HAVE_CONVERT:
            self.wait_until(lambda: self.api("GET", "/rdp/status", token=self.user)["lastFrame"],
                            timeout=20)
            frame = self.api("GET", "/rdp/status", token=self.user)["lastFrame"]
            self.assertEqual((frame["w"], frame["h"]), (160, 90))
            self.assertEqual(rdp_agent.jpeg_size(jpeg_frame(self, frame["data"])), (160, 90))

    def test_refused_sign_ins(self):
        cases = [({"winUser": "zel", "winPwd": "wrong"}, {}, "Windows 账户或密码错误"),
                 ({"winUser": "zel", "winPwd": "zel123"}, {"accept": False, "reason": "拒绝"},
                  "拒绝"),
                 ({"winUser": "zel", "winPwd": "zel123"}, {"accept": False, "reason": ""}, ""),
                 ({"winUser": "zel", "winPwd": ""}, {}, "请输入用户名和密码"),
                 ({"winUser": "zel", "winPwd": "zel123"}, {"agentOnline": False}, "桌面端未运行")]
        for body, setup, reason in cases:
            with self.subTest(setup=setup, body=body):
                self.control("POST", "reset")
                token = self.token(self.sid)
                if setup:
                    self.rdp(sid=self.sid, **setup)
                self.assertEqual(self.api("POST", "/rdp/auth", body, token=token),
                                 {"ok": False, "reason": reason})
                self.assertFalse(self.api("GET", "/rdp/status", token=token)["authed"])

    def test_custom_windows_account(self):
        self.rdp(sid=self.sid, winUser="Administrator", winPwd="P@ss 1")
        self.assertFalse(self.api("POST", "/rdp/auth", {"winUser": "zel", "winPwd": "zel123"},
                                  token=self.user)["ok"])
        self.assertTrue(self.api("POST", "/rdp/auth",
                                 {"winUser": "Administrator", "winPwd": "P@ss 1"},
                                 token=self.user)["ok"])
        self.assertEqual(self.rdp_state(sid=self.sid)["auths"],
                         [{"winUser": "zel", "ok": False}, {"winUser": "Administrator", "ok": True}])

    def test_verdict_by_event(self):
        self.rdp(sid=self.sid, verdict="event", fps=1, width=64, height=36, frames=1)
        events = self.stream(self.user)
        reply = self.api("POST", "/rdp/auth", {"winUser": "zel", "winPwd": "zel123"},
                         token=self.user)
        self.assertEqual(reply, {"ok": False, "pending": True, "reason": "已提交，等待桌面端校验"})
        self.assertEqual(json.loads(events.next(name="rdp-auth-result")[1]),
                         {"ok": True, "reason": ""})
        self.assertTrue(self.api("GET", "/rdp/status", token=self.user)["authed"])

    def test_input_needs_sign_in_and_keeps_order(self):
        move = {"type": "move", "x": 1, "y": 2, "button": "left"}
        refused = self.api("POST", "/rdp/input", move, token=self.user)
        self.assertEqual(refused, {"ok": False, "error": "未鉴权"})
        self.rdp(sid=self.sid, authed=True, fps=1, width=64, height=36, frames=1)
        sent = []
        for i in range(30):
            kind = ("down", "move", "up")[i % 3]
            body = {"type": kind, "x": i * 7 - 50, "y": -i, "button": "right" if i % 2 else "left"}
            sent.append(body)
            self.assertTrue(self.api("POST", "/rdp/input", body, token=self.user)["ok"])
        got = self.rdp_state(sid=self.sid)["inputs"]
        self.assertEqual([{k: e[k] for k in ("type", "x", "y", "button")} for e in got], sent)
        self.assertEqual([e["seq"] for e in got], list(range(1, 31)))
        journal = [e for e in self.control("GET", "journal")["requests"]
                   if e["path"] == "/rdp/input"]
        self.assertEqual(len(journal), 31)
        self.assertEqual([json.loads(e["body"])["x"] for e in journal[1:]], [b["x"] for b in sent])

    def test_bad_input_is_refused(self):
        self.rdp(sid=self.sid, authed=True, fps=1, width=64, height=36, frames=1)
        for body in ({"type": "click", "x": 1, "y": 1, "button": "left"},
                     {"type": "down", "x": 1, "y": 1, "button": "middle"},
                     {"type": "down", "x": "1", "y": 1, "button": "left"},
                     {"type": "down", "x": 1.5, "y": 1, "button": "left"}):
            with self.subTest(body=body):
                self.assertFalse(self.api("POST", "/rdp/input", body, token=self.user)["ok"])
        self.assertEqual(self.rdp_state(sid=self.sid)["inputs"], [])

    def test_agent_going_offline_signs_out(self):
        self.rdp(sid=self.sid, authed=True, fps=1, width=64, height=36, frames=1)
        events = self.stream(self.user)
        self.rdp(sid=self.sid, agentOnline=False)
        self.assertEqual(json.loads(events.next(name="rdp-status")[1]),
                         {"agentOnline": False, "authed": False})
        status = self.api("GET", "/rdp/status", token=self.user)
        self.assertEqual((status["agentOnline"], status["authed"], status["lastFrame"]),
                         (False, False, None))

    def test_tokens_are_checked(self):
        self.api("GET", "/rdp/status", token="nope", expect=401)
        self.api("POST", "/rdp/input", {"type": "up", "x": 0, "y": 0, "button": "left"},
                 token=self.admin_token(), expect=401)
        self.api("GET", "/admin/device/rdp/status", token=self.user,
                 query={"deviceId": "gpu-node-01"}, expect=401)


@unittest.skipUnless(HAVE_CONVERT, "ImageMagick convert is needed for the frames")
class FramesTest(RdpCase):
    def test_frames_stream_at_size_and_rate(self):
        self.rdp(sid=self.sid, width=320, height=180, fps=25, frames=10)
        events = self.stream(self.user)
        self.rdp(sid=self.sid, authed=True)
        first = json.loads(events.next(name="rdp-frame", timeout=30)[1])
        start = time.monotonic()
        frames = [first]
        while len(frames) < 26:
            frames.append(json.loads(events.next(name="rdp-frame", timeout=10)[1]))
        elapsed = time.monotonic() - start
        for f in frames:
            self.assertEqual((f["w"], f["h"]), (320, 180))
            self.assertEqual(rdp_agent.jpeg_size(jpeg_frame(self, f["data"])), (320, 180))
        # 25 intervals at 25 per second: about a second, never a burst.
        self.assertGreater(elapsed, 0.6)
        # The picture moves: the cycle holds different frames.
        self.assertGreater(len({f["data"] for f in frames}), 5)
        other = self.stream(self.token("2024002"))
        self.assertEqual([n for n, _ in other.drain(0.3) if n == "rdp-frame"], [])

    def test_new_size_announced_size_and_wrapping(self):
        self.rdp(sid=self.sid, width=200, height=100, fps=20, frames=2, authed=True)
        events = self.stream(self.user)
        events.next(name="rdp-frame", timeout=30)
        self.rdp(sid=self.sid, width=96, height=64, announce=[1920, 1080], wrap=True)
        deadline = time.monotonic() + 30
        while True:
            f = json.loads(events.next(name="rdp-frame", timeout=30)[1])
            raw = jpeg_frame(self, f["data"])
            if rdp_agent.jpeg_size(raw) == (96, 64):
                break
            self.assertLess(time.monotonic(), deadline)
        self.assertEqual((f["w"], f["h"]), (1920, 1080))
        self.assertIn("\n", f["data"])
        self.assertTrue(all(len(line) <= 76 for line in f["data"].split("\n")))
        self.rdp(sid=self.sid, announce=[0, 0], wrap=False)
        f = json.loads(events.next(name="rdp-frame", timeout=10)[1])
        while "\n" in f["data"]:
            f = json.loads(events.next(name="rdp-frame", timeout=10)[1])
        self.assertEqual((f["w"], f["h"]), (0, 0))

    def test_paused_agent_sends_nothing_and_sends_are_logged(self):
        self.rdp(sid=self.sid, width=64, height=36, fps=50, frames=3, paused=True)
        events = self.stream(self.user)
        self.rdp(sid=self.sid, authed=True)
        self.assertEqual([n for n, _ in events.drain(0.5) if n == "rdp-frame"], [])
        self.assertIsNone(self.api("GET", "/rdp/status", token=self.user)["lastFrame"])
        before = time.time()
        self.rdp(sid=self.sid, paused=False)
        for _ in range(4):
            events.next(name="rdp-frame", timeout=30)
        sends = self.rdp_state(sid=self.sid, sends="1")["sends"]
        self.assertGreaterEqual(len(sends), 4)
        self.assertEqual([i for i, _ in sends[:4]], [0, 1, 2, 0])
        self.assertTrue(all(before <= t <= time.time() for _, t in sends))
        self.assertNotIn("sends", self.rdp_state(sid=self.sid))

    def test_reset_stops_the_agent(self):
        self.rdp(sid=self.sid, width=64, height=36, fps=50, frames=2, authed=True)
        self.stream(self.user).next(name="rdp-frame", timeout=30)
        self.control("POST", "reset")
        self.assertFalse(self.rdp_state(sid=self.sid)["streaming"])
        events = self.stream(self.token(self.sid))
        self.assertEqual([n for n, _ in events.drain(0.3) if n == "rdp-frame"], [])

    def test_large_frames_keep_the_server_responsive(self):
        self.rdp(sid=self.sid, width=1920, height=1080, fps=30, frames=12, authed=True)
        events = self.stream(self.user)
        # While the cycle is being made and sent, other requests are answered.
        for _ in range(5):
            start = time.monotonic()
            self.api("GET", "/online", token=self.user)
            self.assertLess(time.monotonic() - start, 2.0)
        f = json.loads(events.next(name="rdp-frame", timeout=60)[1])
        self.assertEqual(rdp_agent.jpeg_size(jpeg_frame(self, f["data"])), (1920, 1080))


class DeviceTest(RdpCase):
    device = "lab&pc 3"

    def setUp(self):
        super().setUp()
        self.admin = self.admin_token()

    def test_status_sign_in_and_input(self):
        q = {"deviceId": self.device}
        status = self.api("GET", "/admin/device/rdp/status", admin=self.admin, query=q)
        self.assertEqual(status, {"ok": True, "agentOnline": True, "authed": False,
                                  "lastFrame": None})
        self.rdp(deviceId=self.device, fps=1, width=64, height=36, frames=1)
        refused = self.api("POST", "/admin/device/rdp/auth",
                           {"deviceId": self.device, "winUser": "zel", "winPwd": "x"},
                           admin=self.admin)
        self.assertEqual(refused, {"ok": False, "reason": "Windows 账户或密码错误"})
        self.assertEqual(self.api("POST", "/admin/device/rdp/auth",
                                  {"deviceId": self.device, "winUser": "zel", "winPwd": "zel123"},
                                  admin=self.admin), {"ok": True})
        for body in ({"type": "down", "x": 5, "y": -3, "button": "right"},
                     {"type": "up", "x": 5, "y": -3, "button": "right"}):
            self.assertTrue(self.api("POST", "/admin/device/rdp/input",
                                     dict({"deviceId": self.device}, **body),
                                     admin=self.admin)["ok"])
        inputs = self.rdp_state(deviceId=self.device)["inputs"]
        self.assertEqual([(e["type"], e["x"], e["y"]) for e in inputs],
                         [("down", 5, -3), ("up", 5, -3)])
        # The user's own computer is another target.
        self.assertEqual(self.rdp_state(sid=self.sid)["inputs"], [])

    def test_unknown_and_offline_devices(self):
        status = self.api("GET", "/admin/device/rdp/status", admin=self.admin,
                          query={"deviceId": "nowhere"})
        self.assertFalse(status["agentOnline"])
        self.assertEqual(self.api("POST", "/admin/device/rdp/auth",
                                  {"deviceId": "nowhere", "winUser": "a", "winPwd": "b"},
                                  admin=self.admin), {"ok": False, "reason": "设备不存在"})
        self.assertEqual(self.api("POST", "/admin/device/rdp/auth",
                                  {"deviceId": "gpu-node-04", "winUser": "zel", "winPwd": "zel123"},
                                  admin=self.admin), {"ok": False, "reason": "设备 agent 未上线"})
        self.api("GET", "/admin/device/rdp/status", admin=self.admin, query={"deviceId": ""},
                 expect=400)

    def test_device_stream_gets_only_its_device(self):
        mine = self.device_stream(self.admin, self.device)
        other = self.device_stream(self.admin, "gpu-node-01")
        self.assertEqual(self.control("GET", "streams")["open"].get("dev:" + self.device), 1)
        user = self.stream(self.user)
        self.rdp(deviceId=self.device, authed=True, fps=2, width=64, height=36, frames=2)
        data = json.loads(mine.next(name="rdp-status")[1])
        self.assertEqual(data, {"online": True, "authed": True, "deviceId": self.device})
        if HAVE_CONVERT:
            frame = json.loads(mine.next(name="rdp-frame", timeout=30)[1])
            self.assertEqual(list(frame), ["data", "w", "h", "deviceId"])
            jpeg_frame(self, frame["data"])
        # Broadcasts to users (a student coming online) stay off device streams.
        self.token("2024003")
        user.next(name="online")
        names = [n for n, _ in other.drain(0.3)] + [n for n, _ in mine.drain(0.1)]
        self.assertNotIn("online", names)
        self.assertNotIn("rdp-status", [n for n, _ in other.drain(0.1)])

    def test_device_stream_needs_the_admin_token(self):
        reader = StreamReader(self.port, "%s/admin/dev-events?adminToken=%s&deviceId=x"
                              % (BASE, self.user))
        self.readers.append(reader)
        self.assertEqual(reader.status, 401)

    def test_verdict_event_on_the_device_stream(self):
        self.rdp(deviceId=self.device, verdict="event", accept=False, reason="设备拒绝")
        events = self.device_stream(self.admin, self.device)
        reply = self.api("POST", "/admin/device/rdp/auth",
                         {"deviceId": self.device, "winUser": "zel", "winPwd": "zel123"},
                         admin=self.admin)
        self.assertTrue(reply["pending"])
        self.assertEqual(json.loads(events.next(name="rdp-auth-result")[1]),
                         {"ok": False, "reason": "设备拒绝", "deviceId": self.device})


class ControlTest(RdpCase):
    def test_bad_controls_are_refused(self):
        for body in ({}, {"sid": "nobody"}, {"sid": self.sid, "fps": 0},
                     {"sid": self.sid, "width": 4}, {"sid": self.sid, "verdict": "later"},
                     {"sid": self.sid, "announce": [1]}, {"sid": self.sid, "authed": "yes"}):
            with self.subTest(body=body):
                status, _, _ = self.raw("POST", "/__test/rdp", body)
                self.assertEqual(status, 400)

    def test_new_device_by_control(self):
        state = self.rdp(deviceId="新设备&1", agentOnline=True)
        self.assertEqual((state["deviceId"], state["agentOnline"]), ("新设备&1", True))
        listing = self.control("GET", "rdp")["targets"]
        self.assertIn("dev:新设备&1", [t["key"] for t in listing])

    def test_listed_device_joins_the_administrator_lists(self):
        device = 'lab&"pc" 9'
        self.rdp(deviceId=device, agentOnline=True, listed="实验室&9")
        servers = {d["deviceId"]: d for d in
                   self.api("GET", "/admin/devices", admin=self.admin_token())["devices"]}
        self.assertEqual(servers[device]["name"], "实验室&9")
        self.assertIs(servers[device]["agentOnline"], True)
        status, _, _ = self.raw("POST", "/__test/rdp", {"sid": self.sid, "listed": "x"})
        self.assertEqual(status, 400)


if __name__ == "__main__":
    unittest.main()
