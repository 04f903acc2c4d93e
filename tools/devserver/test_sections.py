import base64
import unittest
from urllib.parse import quote

from harness import BASE, ServerCase
from state import DEMO_PRESENCE, DEMO_STUDENTS


class ListsTest(ServerCase):
    def test_online_lists_signed_in_students(self):
        tok = self.token("2024005")
        names = {r["name"]: r for r in self.api("GET", "/online", token=tok)["list"]}
        expected = {row[1] for row in DEMO_STUDENTS
                    if row[0] in {p[0] for p in DEMO_PRESENCE} | {"2024005"}}
        self.assertEqual(set(names), expected)
        self.assertEqual(names["陈静"]["major"], "人工智能")

    def test_online_follows_logins_and_logouts(self):
        watcher = self.token("2024005")
        tok = self.token("2024004")
        online = lambda: {r["sid"] for r in self.api("GET", "/online", token=watcher)["list"]}
        self.assertIn("2024004", online())
        reader = self.stream(watcher)
        self.api("POST", "/account/logout-device", {"targetToken": tok}, token=tok)
        event = reader.next_json("online")
        self.assertEqual((event["sid"], event["online"]), ("2024004", False))
        self.assertNotIn("2024004", online())

    def test_roster_has_every_student(self):
        rows = self.api("GET", "/roster", token=self.token("2024001"))["list"]
        self.assertEqual([(r["sid"], r["name"], r["major"]) for r in rows],
                         [(s[0], s[1], s[2]) for s in sorted(DEMO_STUDENTS)])

    def test_external_messages_and_their_event(self):
        tok = self.token("2024001")
        items = self.api("GET", "/ext/list", token=tok)["list"]
        self.assertTrue({"dingtalk", "chaoxing", "wechat"} <= {i["channel"] for i in items})
        for item in items:
            self.assertRegex(item["ts"], r"^\d+$")
            self.assertTrue(item["text"])
        reader = self.stream(tok)
        self.control("POST", "ext", {"user": "2024001", "channel": "wechat", "sender": "s",
                                     "title": "", "text": "t"})
        self.assertEqual(reader.next_json("ext-message")["text"], "t")
        self.assertEqual(self.api("GET", "/ext/list", token=tok)["list"][0]["text"], "t")


class ReplayTest(ServerCase):
    def replays(self, **auth):
        return {r["id"]: r for r in self.api("GET", "/live/list", **auth)["list"]}

    def test_list_fields_are_texts(self):
        replays = self.replays(token=self.token("2024001"))
        self.assertGreaterEqual(len(replays), 3)
        for r in replays.values():
            for key in ("ts", "size", "duration"):
                self.assertRegex(r[key], r"^\d+$", key)
            self.assertTrue(r["hostName"] and r["file"] and r["mime"].startswith("video/"))

    def test_file_download_matches_the_listed_size_and_type(self):
        tok = self.token("2024001")
        for r in self.replays(token=tok).values():
            with self.subTest(file=r["file"]):
                target = "%s/live/file?file=%s&token=%s" % (BASE, quote(r["file"], safe=""), tok)
                status, headers, data = self.raw("GET", target)
                self.assertEqual(status, 200)
                self.assertEqual(headers["Content-Type"], r["mime"])
                self.assertEqual(len(data), int(r["size"]))
                signature = b"ftyp" if r["mime"] == "video/mp4" else b"\x1a\x45\xdf\xa3"
                self.assertIn(signature, data[:8])
        status, _, _ = self.raw("GET", "%s/live/file?file=none.mp4&token=%s" % (BASE, tok))
        self.assertEqual(status, 404)

    def test_delete_permissions(self):
        replays = self.replays(token=self.token("2024001"))
        by_host = {r["host"]: r["id"] for r in replays.values()}
        host_sid = "2024001"
        other_id = next(i for h, i in by_host.items() if h != host_sid)
        cases = [("not the host", {"token": self.token(host_sid)}, other_id, "仅主播本人或管理员可删除"),
                 ("unknown id", {"token": self.token(host_sid)}, "lv404", None),
                 ("host", {"token": self.token(host_sid)}, by_host[host_sid], ""),
                 ("admin", {"admin": self.admin_token()}, other_id, "")]
        for label, auth, replay_id, error in cases:
            with self.subTest(label):
                res = self.api("POST", "/live/delete", {"id": replay_id}, **auth)
                if error == "":
                    self.assertIs(res["ok"], True)
                    self.assertNotIn(replay_id, self.replays(**auth))
                else:
                    self.assertIs(res["ok"], False)
                    self.assertEqual(res["error"], error or res["error"])
                    self.assertTrue(res["error"])


class TimetableTest(ServerCase):
    def setUp(self):
        super().setUp()
        self.tok = self.token("2024001")

    def courses(self):
        return self.api("GET", "/tt/mine", token=self.tok)["timetable"]["courses"]

    def post(self, path, body):
        return self.api("POST", path, body, token=self.tok)

    def test_courses_are_listed_with_text_day_and_boolean_muted(self):
        courses = self.courses()
        self.assertTrue(courses)
        for c in courses:
            self.assertRegex(c["day"], r"^[0-7]$")
            self.assertIsInstance(c["muted"], bool)
            self.assertTrue(c["id"] and c["title"])

    def test_add_update_mute_delete_cycle(self):
        before = len(self.courses())
        body = {"day": 3, "period": "第1-2节", "start": "08:00", "end": "09:35",
                "title": "编译原理", "place": "", "teacher": ""}
        course_id = self.post("/tt/course/add", body)["course"]["id"]
        added = {c["id"]: c for c in self.courses()}[course_id]
        self.assertEqual({k: added[k] for k in body}, dict(body, day="3"))
        update = {"courseId": course_id, "period": "", "start": "", "end": "10:00",
                  "title": "  ", "place": "A", "teacher": "B"}  # no "day": unscheduled
        self.post("/tt/course/update", update)
        for path, muted in [("/tt/mute", True), ("/tt/unmute", False), ("/tt/mute", True)]:
            self.post(path, {"courseId": course_id})
            self.assertIs({c["id"]: c for c in self.courses()}[course_id]["muted"], muted)
        updated = {c["id"]: c for c in self.courses()}[course_id]
        self.assertEqual((updated["day"], updated["title"], updated["place"]), ("0", "  ", "A"))
        self.post("/tt/course/delete", {"courseId": course_id})
        self.assertEqual(len(self.courses()), before)

    def test_refusals(self):
        cases = [("/tt/course/add", {"title": "", "day": 1}),
                 ("/tt/course/add", {"title": "x", "day": 9}),
                 ("/tt/course/update", {"courseId": "c404", "title": "x"}),
                 ("/tt/course/delete", {"courseId": "c404"}),
                 ("/tt/mute", {}),
                 ("/tt/upload", {"images": [], "append": True}),
                 ("/tt/upload", {"images": ["data:text/plain;base64,eA=="], "append": True}),
                 ("/tt/upload", {"images": ["not a data url"], "append": True})]
        before = self.courses()
        for path, body in cases:
            with self.subTest(path=path, body=body):
                res = self.post(path, body)
                self.assertIs(res["ok"], False)
                self.assertTrue(res["error"])
        self.assertEqual(self.courses(), before)

    def test_other_students_courses_are_out_of_reach(self):
        theirs = self.api("GET", "/tt/mine", token=self.token("2024002"))["timetable"]["courses"]
        res = self.post("/tt/course/delete", {"courseId": theirs[0]["id"]})
        self.assertIs(res["ok"], False)

    def test_picture_upload_adds_one_course_per_picture_and_clear_empties(self):
        jpeg = "data:image/jpeg;base64," + base64.b64encode(b"\xff\xd8\xff" + bytes(50)).decode()
        before = len(self.courses())
        for count in (1, 2):
            res = self.post("/tt/upload", {"images": [jpeg] * count, "append": True})
            self.assertEqual(res["added"], count)
        self.assertEqual(len(self.courses()), before + 3)
        self.post("/tt/clear", {})
        self.assertEqual(self.courses(), [])

    def test_reminder_control_sends_class_remind(self):
        reader = self.stream(self.tok)
        course = self.courses()[0]
        self.control("POST", "remind", {"sid": "2024001", "courseId": course["id"],
                                        "minutes": 10})
        event = reader.next_json("class-remind")
        self.assertEqual((event["minutes"], event["title"], event["start"], event["place"]),
                         ("10", course["title"], course["start"], course["place"]))


class AccountTest(ServerCase):
    def test_devices_list_marks_the_current_one(self):
        first = self.api("POST", "/login", {"sid": "2024001", "name": "张伟", "password": "张伟",
                                            "client": "desktop", "os": "windows",
                                            "deviceId": "d1", "deviceName": "书房电脑"})["token"]
        second = self.token("2024001")
        devices = self.api("GET", "/account/devices", token=first)["devices"]
        self.assertEqual([d["token"] for d in devices], [first, second])
        self.assertEqual([d["current"] for d in devices], [True, False])
        self.assertEqual((devices[0]["deviceName"], devices[0]["client"], devices[0]["os"]),
                         ("书房电脑", "desktop", "windows"))

    def test_logout_device_refusals(self):
        mine, theirs = self.token("2024001"), self.token("2024002")
        for target in ("", "unknown", theirs):
            res = self.api("POST", "/account/logout-device", {"targetToken": target}, token=mine)
            self.assertIs(res["ok"], False)
        self.api("GET", "/online", token=theirs)

    def test_password_change_cases(self):
        # 2024001 has no password; 2024002 has one.
        cases = [("2024001", "", "abc", False), ("2024001", "", "é" * 33, False),
                 ("2024001", "wrong", "abcd", False), ("2024001", "", "abcd", True),
                 ("2024002", "", "newpass", False), ("2024002", "lina1234", "中文密码", True)]
        for sid, old, new, ok in cases:
            with self.subTest(sid=sid, old=old, new=new):
                self.control("POST", "reset")
                res = self.api("POST", "/account/password",
                               {"oldPassword": old, "newPassword": new}, token=self.token(sid))
                self.assertIs(res["ok"], ok)
                login = self.api("POST", "/login", {"sid": sid, "name": new, "password": new})
                self.assertIs(login["ok"], ok)

    def test_admin_accounts_and_reset(self):
        admin = self.admin_token()
        self.token("2024003")
        accounts = {a["sid"]: a for a in self.api("GET", "/admin/accounts", admin=admin)["accounts"]}
        self.assertEqual(set(accounts), {s[0] for s in DEMO_STUDENTS})
        self.assertEqual(accounts["2024002"]["password"], "lina1234")
        self.assertGreaterEqual(len(accounts["2024003"]["devices"]), 2)
        self.assertEqual(accounts["2024004"]["devices"], [])
        self.api("POST", "/admin/account/reset", {"sid": "2024004", "password": "reset-1"},
                 admin=admin)
        self.assertIs(self.api("POST", "/login", {"sid": "2024004", "name": "reset-1",
                                                  "password": "reset-1"})["ok"], True)
        res = self.api("POST", "/admin/account/reset", {"sid": "nobody", "password": "x"},
                       admin=admin)
        self.assertIs(res["ok"], False)


if __name__ == "__main__":
    unittest.main()
