import base64
import hashlib
import http.client
import os
import tempfile
import time

from harness import BASE, ServerCase

FILE = bytes(range(256)) * 40 + b"tail"
SIGNATURE = base64.b64encode(b"\x01" * 64).decode()


class UpdateCase(ServerCase):
    def setUp(self):
        super().setUp()
        self.admin = self.admin_token()

    def configure(self, **fields):
        return self.control("POST", "update", fields)["update"]

    def check(self):
        return self.api("GET", "/admin/version", admin=self.admin,
                        query={"channel": "master", "current": "1.8.8"})

    def download(self):
        return self.api("GET", "/admin/download/master", admin=self.admin)


class VersionTest(UpdateCase):
    def test_nothing_announced_after_reset(self):
        self.assertEqual(self.check(), {"ok": True, "hasUpdate": False, "latest": "",
                                        "notes": "", "signature": ""})

    def test_announces_what_the_control_set_and_the_signature_per_mode(self):
        self.configure(hasUpdate=True, latest="1.9.0", notes="修复若干问题",
                       content=base64.b64encode(FILE).decode(), signature=SIGNATURE)
        for mode, signature in [("good", SIGNATURE), ("tampered", SIGNATURE),
                                ("unsigned", None)]:
            with self.subTest(mode=mode):
                self.configure(mode=mode)
                answer = self.check()
                self.assertEqual((answer["hasUpdate"], answer["latest"], answer["notes"]),
                                 (True, "1.9.0", "修复若干问题"))
                self.assertEqual(answer.get("signature"), signature)

    def test_needs_the_admin_token(self):
        self.api("GET", "/admin/version", query={"channel": "master"}, expect=401)
        self.api("GET", "/admin/version", token=self.token("2024001"), expect=401)
        self.api("GET", "/admin/download/master", admin="wrong", expect=401)


class DownloadTest(UpdateCase):
    def test_serves_the_file_whole_or_with_one_byte_changed(self):
        self.configure(content=base64.b64encode(FILE).decode())
        self.assertEqual(self.download(), FILE)
        self.configure(mode="tampered")
        tampered = self.download()
        self.assertEqual(len(tampered), len(FILE))
        self.assertEqual(sum(a != b for a, b in zip(tampered, FILE)), 1)
        self.configure(mode="unsigned")
        self.assertEqual(self.download(), FILE)

    def test_file_from_disk(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "new build.exe")
            with open(path, "wb") as f:
                f.write(FILE)
            described = self.configure(file=path)
        self.assertEqual(described["size"], len(FILE))
        self.assertEqual(described["sha256"], hashlib.sha256(FILE).hexdigest())
        self.assertEqual(self.download(), FILE)

    def test_no_file_is_404(self):
        self.api("GET", "/admin/download/master", admin=self.admin, expect=404)

    def test_slow_download_arrives_in_pieces_over_the_time_asked(self):
        self.configure(content=base64.b64encode(FILE).decode(), slow_ms=600)
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        started = time.monotonic()
        conn.request("GET", BASE + "/admin/download/master?adminToken=" + self.admin)
        resp = conn.getresponse()
        self.assertEqual(int(resp.getheader("Content-Length")), len(FILE))
        first = resp.read1(len(FILE))
        self.assertLess(len(first), len(FILE))
        rest = resp.read()
        conn.close()
        self.assertEqual(first + rest, FILE)
        self.assertGreaterEqual(time.monotonic() - started, 0.5)

    def test_cut_short_by_a_forced_rule(self):
        self.configure(content=base64.b64encode(FILE).decode())
        self.control("POST", "force", {"path": "/admin/download/master", "cut": True})
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.request("GET", BASE + "/admin/download/master?adminToken=" + self.admin)
        resp = conn.getresponse()
        with self.assertRaises(http.client.IncompleteRead) as caught:
            resp.read()
        conn.close()
        self.assertEqual(caught.exception.partial, FILE[:len(FILE) // 2])

    def test_flood_announces_its_length_and_stops_when_the_client_leaves(self):
        self.configure(content=base64.b64encode(FILE).decode(),
                       flood={"announce": 2 << 30, "piece": 4096, "pause_ms": 5})
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.request("GET", BASE + "/admin/download/master?adminToken=" + self.admin)
        resp = conn.getresponse()
        self.assertEqual(int(resp.getheader("Content-Length")), 2 << 30)
        first = resp.read(10000)
        self.assertEqual(first, bytes(10000))
        conn.close()
        # The server is free for the next request (its writer ended).
        self.configure(flood=None)
        self.assertEqual(self.download(), FILE)

    def test_flood_without_a_length_ends_with_the_connection(self):
        self.configure(flood={"announce": None, "piece": 1000, "pause_ms": 0, "total": 5500})
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.request("GET", BASE + "/admin/download/master?adminToken=" + self.admin)
        resp = conn.getresponse()
        self.assertIsNone(resp.getheader("Content-Length"))
        self.assertEqual(resp.read(), bytes(5500))
        conn.close()

    def test_reset_forgets_the_file(self):
        self.configure(content=base64.b64encode(FILE).decode(), hasUpdate=True)
        self.control("POST", "reset")
        self.admin = self.admin_token()
        self.assertFalse(self.check()["hasUpdate"])
        self.api("GET", "/admin/download/master", admin=self.admin, expect=404)


class ControlTest(UpdateCase):
    def test_bad_settings_are_refused(self):
        for fields in [{"mode": "other"}, {"hasUpdate": "yes"}, {"content": "**"},
                       {"slow_ms": -1}, {"slow_ms": True}, {"latest": 1},
                       {"file": "/nonexistent/zel-update"},
                       {"content": "", "file": "/dev/null"},
                       {"flood": 5}, {"flood": {"piece": 0}}, {"flood": {"announce": "big"}},
                       {"flood": {"pause_ms": True}}]:
            with self.subTest(fields=fields):
                status, _, _ = self.raw("POST", "/__test/update", fields)
                self.assertEqual(status, 400)

    def test_describes_without_the_bytes(self):
        self.configure(content=base64.b64encode(FILE).decode(), signature=SIGNATURE,
                       mode="tampered", slow_ms=50)
        described = self.control("GET", "update")["update"]
        self.assertEqual(described, {"hasUpdate": False, "latest": "", "notes": "",
                                     "size": len(FILE),
                                     "sha256": hashlib.sha256(FILE).hexdigest(),
                                     "signature": SIGNATURE, "mode": "tampered",
                                     "slow_ms": 50, "flood": None})


if __name__ == "__main__":
    import unittest
    unittest.main()
