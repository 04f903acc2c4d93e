import http.client
import json
import threading
import time
import unittest

from harness import BASE, SUCCESS_WAIT_S, ServerCase


class JournalTest(ServerCase):
    def test_records_api_requests_in_order_with_details(self):
        tok = self.token("2024001")
        self.api("GET", "/room/list", token=tok, query={"x": "中 文"})
        self.api("POST", "/read", {"from": "李娜"}, token=tok)
        entries = self.control("GET", "journal")["requests"]
        self.assertEqual([e["path"] for e in entries], ["/room/list", "/read"])
        self.assertEqual([e["seq"] for e in entries], sorted(e["seq"] for e in entries))
        get, post = entries
        self.assertEqual(get["method"], "GET")
        self.assertTrue(get["target"].startswith(BASE + "/room/list?"))
        self.assertEqual(get["query"], {"x": "中 文", "token": tok})
        self.assertEqual(get["headers"]["Content-Type"], "application/json; charset=utf-8")
        self.assertEqual(post["method"], "POST")
        self.assertEqual(json.loads(post["body"]), {"from": "李娜", "token": tok})
        self.assertTrue(post["body"].endswith('"token": "%s"}' % tok))

    def test_since_returns_only_newer_entries(self):
        for _ in range(3):
            self.api("GET", "/live/list", token="bad", expect=401)
        first = self.control("GET", "journal")["requests"]
        newer = self.control("GET", "journal?since=%d" % first[1]["seq"])["requests"]
        self.assertEqual([e["seq"] for e in newer], [first[2]["seq"]])

    def test_control_and_foreign_paths_are_not_journaled(self):
        self.control("GET", "streams")
        status, _, _ = self.raw("GET", "/elsewhere/login")
        self.assertEqual(status, 404)
        self.assertEqual(self.control("GET", "journal")["requests"], [])

    def test_unusual_targets_are_kept_verbatim(self):
        cases = [BASE + "//login", BASE + "?x=1/login", BASE + "/login?a=b&a=c"]
        for target in cases:
            self.raw("POST", target, {})
        got = [e["target"] for e in self.control("GET", "journal")["requests"]]
        self.assertEqual(got, cases)


class ForceTest(ServerCase):
    def login(self):
        return self.raw("POST", BASE + "/login", {"sid": "2024001", "name": "张伟",
                                                    "password": "张伟"})

    def test_status_applies_for_count_requests(self):
        for count, statuses in [(1, [401, 200]), (2, [500, 500, 200])]:
            with self.subTest(count=count):
                self.control("POST", "reset")
                self.control("POST", "force", {"path": "/login", "status": statuses[0],
                                               "count": count})
                self.assertEqual([self.login()[0] for _ in statuses], statuses)

    def test_count_minus_one_lasts_until_reset(self):
        self.control("POST", "force", {"path": "/login", "status": 503, "count": -1})
        self.assertEqual({self.login()[0] for _ in range(4)}, {503})
        self.control("POST", "reset")
        self.assertEqual(self.login()[0], 200)

    def test_given_body_is_sent_verbatim_and_only_for_that_path(self):
        body = '{"ok":false,"error":"维护中"}'
        self.control("POST", "force", {"path": "/login", "status": 200, "body": body})
        tok = self.token("2024002")
        self.api("GET", "/online", token=tok)  # other paths unaffected
        status, _, data = self.login()
        self.assertEqual((status, data.decode("utf-8")), (200, body))

    def test_delay_postpones_the_normal_answer(self):
        self.control("POST", "force", {"path": "/login", "delay_ms": 400})
        started = time.monotonic()
        status, _, data = self.login()
        self.assertGreaterEqual(time.monotonic() - started, 0.4)
        self.assertTrue(json.loads(data)["ok"])

    def login_awaiting_its_answer(self):
        """A login on a thread of its own, once the server has its request;
        the thread and the list its answer goes into."""
        got = []
        worker = threading.Thread(target=lambda: got.append(self.login()))
        worker.start()
        deadline = time.monotonic() + SUCCESS_WAIT_S
        while not self.control("GET", "journal")["requests"] and time.monotonic() < deadline:
            time.sleep(0.02)
        return worker, got

    def test_hold_keeps_the_answer_until_released(self):
        size = 1024 * 1024
        self.control("POST", "force", {"path": "/login", "size": size, "hold": True})
        worker, got = self.login_awaiting_its_answer()
        # The request is in, its answer is not.
        worker.join(0.3)
        self.assertTrue(worker.is_alive())
        self.assertEqual(got, [])
        # Another path is not held; the release lets the held answer go, once.
        self.assertEqual(self.control("POST", "release", {"path": "/online"})["released"], 0)
        self.assertEqual(self.control("POST", "release", {"path": "/login"})["released"], 1)
        worker.join(SUCCESS_WAIT_S)
        self.assertFalse(worker.is_alive())
        status, _, data = got[0]
        self.assertEqual((status, len(data)), (200, size))
        self.assertEqual(self.control("POST", "release", {})["released"], 0)
        self.assertEqual(self.login()[0], 200)

    def test_a_held_answer_goes_when_its_rule_is_removed(self):
        self.control("POST", "force", {"path": "/login", "status": 500, "hold": True})
        worker, got = self.login_awaiting_its_answer()
        self.control("POST", "unforce", {})
        worker.join(SUCCESS_WAIT_S)
        self.assertFalse(worker.is_alive())
        self.assertEqual(got[0][0], 500)

    def test_cut_declares_more_bytes_than_it_sends(self):
        self.control("POST", "force", {"path": "/login", "cut": True})
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=SUCCESS_WAIT_S)
        conn.request("POST", BASE + "/login", body=json.dumps(
            {"sid": "2024001", "name": "张伟", "password": "张伟"}).encode())
        resp = conn.getresponse()
        self.assertEqual(resp.status, 200)
        declared = int(resp.getheader("Content-Length"))
        with self.assertRaises(http.client.IncompleteRead) as caught:
            resp.read()
        self.assertLess(len(caught.exception.partial), declared)
        conn.close()

    def test_close_ends_the_connection_without_an_answer(self):
        self.control("POST", "force", {"path": "/login", "close": True})
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionResetError)):
            self.login()
        self.assertEqual(self.login()[0], 200)  # one use only
        self.assertEqual([e["path"] for e in self.control("GET", "journal")["requests"]],
                         ["/login", "/login"])

    def test_size_makes_up_a_filler_body_of_that_many_bytes(self):
        size = 10 * 1024 * 1024
        self.control("POST", "force", {"path": "/login", "size": size})
        status, headers, data = self.login()
        self.assertEqual((status, len(data), int(headers["Content-Length"])), (200, size, size))
        self.assertEqual(set(json.loads(data)), {"pad"})
        # With a status and cut short, the same filler is announced but not all sent.
        self.control("POST", "force", {"path": "/login", "size": 4096, "status": 500,
                                       "cut": True})
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=SUCCESS_WAIT_S)
        conn.request("POST", BASE + "/login", body=b"{}")
        resp = conn.getresponse()
        self.assertEqual(resp.status, 500)
        with self.assertRaises(http.client.IncompleteRead) as caught:
            resp.read()
        self.assertEqual(len(caught.exception.partial), 4096)
        conn.close()

    def test_unforce_removes_the_rules_of_a_path_or_all(self):
        for path in ("/login", "/online", "/room/list"):
            self.control("POST", "force", {"path": path, "status": 500, "count": -1})
        self.assertEqual(self.control("POST", "unforce", {"path": "/login"})["removed"], 1)
        self.assertEqual(self.login()[0], 200)
        self.assertEqual([r["path"] for r in self.control("GET", "force")["rules"]],
                         ["/online", "/room/list"])
        self.assertEqual(self.control("POST", "unforce", {})["removed"], 2)
        self.assertEqual(self.control("GET", "force")["rules"], [])

    def test_bad_rules_are_refused(self):
        for rule in [{"status": 401}, {"path": "login"}, {"path": "/x", "status": "401"},
                     {"path": "/x", "count": -5}, {"path": "/x", "size": 5},
                     {"path": "/x", "size": "10"}, {"path": "/x", "size": 100, "body": "{}"},
                     {"path": "/x", "size": 65 * 1024 * 1024}]:
            status, _, _ = self.raw("POST", "/__test/force", rule)
            self.assertEqual(status, 400, rule)


class StreamControlTest(ServerCase):
    def test_push_event_reaches_only_that_users_streams(self):
        a, b = self.token("2024001"), self.token("2024002")
        ra, rb = self.stream(a), self.stream(b)
        res = self.control("POST", "push", {"user": "2024001", "event": "chat",
                                            "data": '{"a":1}'})
        self.assertEqual(res["delivered"], 1)
        self.assertEqual(ra.next(), ("chat", '{"a":1}'))
        self.assertEqual(rb.drain(0.2), [])

    def test_push_to_everybody_and_multiline_data(self):
        readers = [self.stream(self.token(sid)) for sid in ("2024001", "2024003")]
        self.control("POST", "push", {"user": "*", "event": "x", "data": "a\nb"})
        for reader in readers:
            self.assertEqual(reader.next(name="x"), ("x", "a\nb"))

    def test_raw_chunks_are_written_unmodified(self):
        reader = self.stream(self.token("2024001"))
        lf_block, crlf_block = "event: two\ndata: a\ndata:  b\n\n", "event: one\r\ndata: 1\r\n\r\n"
        self.control("POST", "push", {"user": "2024001", "raw": lf_block})
        self.assertEqual(reader.next(name="two"), ("two", "a\nb"))
        self.control("POST", "push", {"user": "2024001", "raw": crlf_block})
        self.wait_until(lambda: bytes(reader.raw).endswith(crlf_block.encode()))
        # A block separated by CR LF pairs is never cut out of the stream.
        self.assertEqual([e for e in reader.drain(0.2) if e[0] == "one"], [])
        self.assertIn((lf_block + crlf_block).encode(), bytes(reader.raw))

    def test_streams_counts_and_drop(self):
        tok = self.token("2024001")
        readers = [self.stream(tok), self.stream(tok), self.stream(self.token("2024002"))]
        got = self.control("GET", "streams")
        self.assertEqual(got["open"], {"2024001": 2, "2024002": 1})
        self.assertEqual(got["total"], 3)
        self.assertEqual(self.control("POST", "drop-streams")["dropped"], 3)
        for reader in readers:
            self.assertTrue(reader.closed.wait(3))
        self.assertEqual(self.control("GET", "streams")["total"], 0)


class ResetAndStateTest(ServerCase):
    def test_reset_restores_demo_state_and_clears_everything(self):
        fresh = self.state()
        tok = self.token("2024001")
        reader = self.stream(tok)
        self.api("POST", "/block", {"peer": "李娜"}, token=tok)
        self.api("POST", "/tt/clear", {}, token=tok)
        self.api("POST", "/room/create", {"name": "新房间", "members": []}, token=tok)
        self.control("POST", "force", {"path": "/online", "status": 500, "count": -1})
        self.control("POST", "reset")
        self.assertTrue(reader.closed.wait(3))
        after = self.state()
        for key in ("blocks", "rooms", "timetable", "uploads", "students", "replays"):
            self.assertEqual(after[key], fresh[key], key)
        self.assertEqual(after["forces"], [])
        self.assertEqual(self.control("GET", "journal")["requests"], [])
        self.assertEqual(self.control("GET", "streams")["total"], 0)

    def test_token_control_gives_working_tokens(self):
        tok = self.token("2024004")
        self.assertEqual(self.api("GET", "/tt/mine", token=tok)["timetable"]["sid"], "2024004")
        admin = self.admin_token()
        self.assertIn("accounts", self.api("GET", "/admin/accounts", admin=admin))
        status, _, _ = self.raw("POST", "/__test/token", {"sid": "nobody"})
        self.assertEqual(status, 400)

    def test_bad_control_requests(self):
        cases = [("POST", "/__test/push", b"{not json", 400),
                 ("POST", "/__test/push", b"[1,2]", 400),
                 ("GET", "/__test/nothing", None, 404),
                 ("GET", "/__test/journal?since=x", None, 400)]
        for method, target, body, expected in cases:
            status, _, data = self.raw(method, target, body)
            self.assertEqual(status, expected, target)
            self.assertFalse(json.loads(data)["ok"])


if __name__ == "__main__":
    unittest.main()
