import json
import unittest

from harness import BASE, SUCCESS_WAIT_S, ServerCase
from state import ADMIN_PASSWORD, ADMIN_USER, DEMO_BANNED, DEMO_STUDENTS


def demo(sid):
    return next(row for row in DEMO_STUDENTS if row[0] == sid)


def student_body(sid, secret):
    # The console sends the secret in both "name" and "password".
    return {"sid": sid, "name": secret, "password": secret, "client": "desktop",
            "os": "windows", "deviceId": "dev-1", "deviceName": "PC-1"}


class LoginTest(ServerCase):
    def test_student_login_cases(self):
        no_pw = next(r for r in DEMO_STUDENTS if not r[4] and r[0] not in DEMO_BANNED)
        with_pw = next(r for r in DEMO_STUDENTS if r[4] and r[0] not in DEMO_BANNED)
        cases = [
            ("name without password", no_pw[0], no_pw[1], True),
            ("password", with_pw[0], with_pw[4], True),
            ("name of a student with password", with_pw[0], with_pw[1], True),
            ("wrong secret", with_pw[0], "nope", False),
            ("empty secret", no_pw[0], "", False),
            ("unknown sid", "1999999", "张三", False),
            ("empty sid", "", "张三", False),
        ]
        for label, sid, secret, ok in cases:
            with self.subTest(label):
                res = self.api("POST", "/login", student_body(sid, secret))
                self.assertIs(res["ok"], ok)
                if ok:
                    self.assertRegex(res["token"], r"^[0-9a-f]{32}$")
                    self.assertIs(res["admin"], False)
                    self.assertNotIn("adminToken", res)
                    self.assertEqual(res["profile"]["sid"], sid)
                    self.assertEqual(res["profile"]["name"], demo(sid)[1])
                else:
                    self.assertNotIn("token", res)
                    self.assertTrue(res["error"])

    def test_each_login_gets_its_own_token_and_device(self):
        sid, name = DEMO_STUDENTS[0][:2]
        tokens = {self.api("POST", "/login", student_body(sid, name))["token"] for _ in range(3)}
        self.assertEqual(len(tokens), 3)
        sessions = [s for s in self.state()["sessions"] if s["sid"] == sid]
        self.assertEqual({s["token"] for s in sessions}, tokens)
        self.assertEqual({(s["client"], s["os"], s["deviceName"]) for s in sessions},
                         {("desktop", "windows", "PC-1")})

    def test_banned_student_gets_403(self):
        sid = next(iter(DEMO_BANNED))
        status, _, _ = self.raw("POST", BASE + "/login", student_body(sid, demo(sid)[1]))
        self.assertEqual(status, 403)

    def test_login_announces_online_to_open_streams(self):
        watcher = self.stream(self.token("2024003"))
        sid, name = DEMO_STUDENTS[0][:2]
        self.api("POST", "/login", student_body(sid, name))
        event = watcher.next_json("online")
        self.assertEqual((event["sid"], event["name"], event["online"]), (sid, name, True))

    def test_admin_login_cases(self):
        cases = [(ADMIN_USER, ADMIN_PASSWORD, True), (ADMIN_USER, "wrong", False),
                 ("root", ADMIN_PASSWORD, False), ("", "", False)]
        for user, password, ok in cases:
            with self.subTest(user=user, password=password):
                res = self.api("POST", "/admin-login", {"user": user, "pass": password})
                self.assertIs(res["ok"], ok)
                self.assertEqual(bool(res.get("adminToken")), ok)
                self.assertEqual(bool(res.get("error")), not ok)


class TokenTest(ServerCase):
    def test_unknown_or_missing_token_gives_401(self):
        cases = [("GET", "/online", {"token": "deadbeef"}), ("GET", "/online", None),
                 ("POST", "/send", {"text": "x", "kind": "group", "token": "deadbeef"}),
                 ("POST", "/send", {"text": "x", "kind": "group"}),
                 ("GET", "/events", {"token": ""})]
        for method, endpoint, params in cases:
            with self.subTest(method=method, endpoint=endpoint):
                if method == "GET":
                    target = BASE + endpoint + ("?token=" + params["token"] if params else "")
                    status, _, _ = self.raw("GET", target)
                else:
                    status, _, _ = self.raw("POST", BASE + endpoint, params)
                self.assertEqual(status, 401)

    def test_token_place_follows_the_method(self):
        tok = self.token("2024001")
        # GET reads the query, POST reads the body; the other place is ignored.
        status, _, _ = self.raw("POST", BASE + "/read?token=" + tok, {"from": "李娜"})
        self.assertEqual(status, 401)
        self.api("POST", "/read", {"from": "李娜"}, token=tok)
        self.api("GET", "/online", token=tok)

    def test_user_and_admin_tokens_do_not_mix(self):
        tok, admin = self.token("2024001"), self.admin_token()
        self.api("GET", "/admin/accounts", admin=tok, expect=401)
        self.api("GET", "/online", token=admin, expect=401)
        # Replays are shared by both kinds of login.
        for kwargs in ({"token": tok}, {"admin": admin}):
            self.assertTrue(self.api("GET", "/live/list", **kwargs)["list"])

    def test_ban_gives_403_and_banned_event_then_stream_ends(self):
        tok, admin = self.token("2024002"), self.admin_token()
        reader = self.stream(tok)
        self.api("POST", "/admin/ban", {"sid": "2024002"}, admin=admin)
        self.assertTrue(reader.next_json("banned")["reason"])
        self.assertTrue(reader.closed.wait(3))
        for method, endpoint in [("GET", "/online"), ("POST", "/send")]:
            self.api(method, endpoint, {"text": "x"}, token=tok, expect=403)
        self.api("POST", "/admin/unban", {"sid": "2024002"}, admin=admin)
        self.api("GET", "/online", token=tok)

    def test_logged_out_device_token_expires(self):
        first, second = self.token("2024001"), self.token("2024001")
        reader = self.stream(second)
        self.api("POST", "/account/logout-device", {"targetToken": second}, token=first)
        self.assertTrue(reader.closed.wait(3))
        self.api("GET", "/online", token=second, expect=401)
        self.api("GET", "/online", token=first)


class ProtocolTest(ServerCase):
    def test_bad_bodies_and_paths(self):
        cases = [("POST", BASE + "/login", b"{broken", 400),
                 ("POST", BASE + "/login", b'"text"', 400),
                 ("POST", BASE + "/login", b"\xff\xfe", 400),
                 ("GET", BASE + "/no/such/thing", None, 404),
                 ("GET", BASE + "/login", None, 405),
                 ("GET", "/other", None, 404)]
        for method, target, body, expected in cases:
            with self.subTest(target=target, body=body):
                status, headers, data = self.raw(method, target, body)
                self.assertEqual(status, expected)
                self.assertEqual(headers["Content-Type"], "application/json; charset=utf-8")
                self.assertIs(json.loads(data)["ok"], False)

    def test_answers_are_raw_utf8_without_escapes(self):
        tok = self.token("2024001")
        status, headers, data = self.raw("GET", BASE + "/online?token=" + tok)
        self.assertEqual(headers["Content-Type"], "application/json; charset=utf-8")
        self.assertEqual(int(headers["Content-Length"]), len(data))
        self.assertNotIn(b"\\u", data)
        self.assertNotIn(b'": ', data)  # compact separators
        self.assertIn("李娜".encode("utf-8"), data)

    def test_server_survives_a_garbage_request(self):
        import socket
        with socket.create_connection(("127.0.0.1", self.port), timeout=SUCCESS_WAIT_S) as sock:
            sock.sendall(b"\x00\x01 nonsense\r\n\r\n")
            sock.recv(1024)
        self.api("GET", "/live/list", token=self.token("2024001"))


if __name__ == "__main__":
    unittest.main()
